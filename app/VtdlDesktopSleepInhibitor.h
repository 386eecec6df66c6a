// Keeps the machine from suspending while bytes flow: the desktop portal's
// Inhibit where one answers, else logind's sleep lock, whose file descriptor
// is the lock itself. Every call is asynchronous; without either service the
// request ends in one debug line and nothing is held.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace vtdl {

class VtdlDesktopSleepInhibitor : public QObject {
    Q_OBJECT
public:
    // Calls slower than this are given up, so a hung service cannot keep a
    // request open for long.
    static constexpr int kCallTimeoutMs = 3000;

    VtdlDesktopSleepInhibitor(const QDBusConnection& session, const QDBusConnection& system,
                              QObject* parent = nullptr);
    ~VtdlDesktopSleepInhibitor() override;

    // Asks for the lock; a second call while it is held or asked for does nothing.
    void take();
    // Gives the lock back, also one whose answer is still on its way.
    void release();

    bool isHeld() const { return !portal_handle_.isEmpty() || logind_lock_.isValid(); }

signals:
    void heldChanged(bool held);

private:
    void askPortal();
    void askLogind();
    void onPortalAnswer(QDBusPendingCallWatcher* watcher);
    void onLogindAnswer(QDBusPendingCallWatcher* watcher);
    void giveBack();
    static void closePortalRequest(const QDBusConnection& session, const QString& handle);

    QDBusConnection session_;
    QDBusConnection system_;
    bool wanted_ = false;
    bool pending_ = false;
    // Both services said no: not asked again before the next release.
    bool refused_ = false;
    QString portal_handle_;
    QDBusUnixFileDescriptor logind_lock_;
};

}  // namespace vtdl
