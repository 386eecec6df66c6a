// The application's icon in the notification area, with an "Exit" command
// that closes the download window. The start of the application's running
// time. Everything else works the same where no notification area exists.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QMenu;

namespace vtdl {

class VtdlSystemTrayIcon : public QSystemTrayIcon {
    Q_OBJECT

public:
    explicit VtdlSystemTrayIcon(QObject* parent = nullptr);
    ~VtdlSystemTrayIcon() override;

    // The tray icon the program made at start-up, or nullptr.
    static VtdlSystemTrayIcon* instance();

    void setup();
    // The window that "Exit" closes; the main window registers itself.
    void set_downloader(QWidget* downloader);
    QWidget* downloader() const { return downloader_; }

    QDateTime start_time() const { return start_time_; }
    // The menu action of a command ("app:exit"), or nullptr.
    QAction* action(const QString& command) const { return actions_.value(command); }

public slots:
    void _onMenuActionTriggered(QAction* action);
    void _onDownloaderShown();
    void _onDownloaderHidden();

private:
    QDateTime start_time_;
    QMenu* menu_ = nullptr;
    QMap<QString, QAction*> actions_;
    QPointer<QWidget> downloader_;
};

}  // namespace vtdl
