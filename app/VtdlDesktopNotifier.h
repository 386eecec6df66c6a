// Desktop notifications for the end of a download, with an action that opens
// the save folder (also the notification's default action). Sent
// asynchronously; when no notification service answers, one debug line.
#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace vtdl {

class VtdlDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // Opens a folder URL in the file manager; QDesktopServices::openUrl by default.
    using Opener = std::function<bool(const QUrl&)>;

    static const QString kOpenFolderAction;
    // The installed desktop file's and theme icon's name.
    static const QString kDesktopEntry;
    static constexpr int kCallTimeoutMs = 3000;

    explicit VtdlDesktopNotifier(const QDBusConnection& session, QObject* parent = nullptr);

    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // Shows one notification, in place of the previous one while that is
    // still up (a failure followed by completion after a resume leaves one);
    // its action opens folder (none when folder is empty), once.
    // urgency: 0 low, 1 normal, 2 critical; category one of the freedesktop
    // notification categories ("transfer.complete").
    void notify(const QString& summary, const QString& body, const QString& folder, int urgency = 1,
                const QString& category = QString());
    // The text as it goes onto the bus: without the invisible format
    // characters that only steer line breaking in our own labels (word
    // joiners, zero-width spaces, soft hyphens); notification daemons would
    // show them as boxes or count them against their line length.
    static QString busText(const QString& text);
    // The notification of ours that is still up; 0 when none is.
    uint currentId() const { return last_id_; }

signals:
    // The service has accepted a notification and named it.
    void shown(uint id);

private slots:
    void _onActionInvoked(uint id, const QString& action);
    void _onNotificationClosed(uint id, uint reason);

private:
    void listen();

    QDBusConnection session_;
    Opener opener_;
    bool listening_ = false;
    uint last_id_ = 0;
    QHash<uint, QString> folder_by_id_;
};

}  // namespace vtdl
