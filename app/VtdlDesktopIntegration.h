// What the download window asks of the desktop: no sleep while bytes flow,
// progress on the launcher entry, a notification at the end when the window
// is not in front, and the free-space check before the download starts. Each
// service does nothing, apart from a debug line, where the desktop lacks it;
// no call waits on D-Bus.
#pragma once

#include "app/VtdlDesktopNotifier.h"
#include "app/VtdlEndNotice.h"
#include "app/VtdlFreeSpaceCheck.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>

class QWidget;

namespace vtdl {

class VtdlDesktopLauncherProgress;
class VtdlDesktopSleepInhibitor;

class VtdlDesktopIntegration : public QObject {
    Q_OBJECT
public:
    // On the user's session bus and the system bus.
    explicit VtdlDesktopIntegration(QObject* parent = nullptr);
    VtdlDesktopIntegration(const QDBusConnection& session, const QDBusConnection& system, QObject* parent = nullptr);
    ~VtdlDesktopIntegration() override;

    // True while data is being transferred: holds the sleep inhibitor. Not
    // while idle, suspended or counting down to a resume.
    void transfer_active(bool active);
    // Overall bytes; a total that is not known yet is not shown.
    void progress(qint64 done, qint64 total);
    void progress_cleared();
    // The download has stopped, for any reason: the sleep lock is given back,
    // the launcher bar ends (full at completion) and the notice goes out
    // unless the window is the active one or it is the user's own doing.
    void ended(const VtdlEndNotice& notice, bool window_active);
    // Releases everything; also run by the destructor.
    void shutdown();

    // False when the user cancelled because the bytes do not fit. Once the
    // user chose to go on, later checks of the same download do not ask again.
    bool check_free_space(qint64 bytes_needed, const QString& folder, QWidget* parent);

    void set_folder_opener(VtdlDesktopNotifier::Opener opener);
    void set_free_space_source(VtdlFreeSpaceCheck::Source source);
    // Free bytes of the folder's file system; negative when unknown.
    qint64 free_space(const QString& folder) const { return free_space_.freeBytes(folder); }

    VtdlDesktopSleepInhibitor* sleep_inhibitor() const { return inhibitor_; }
    VtdlDesktopLauncherProgress* launcher_progress() const { return launcher_; }
    VtdlDesktopNotifier* notifier() const { return notifier_; }

private:
    VtdlDesktopSleepInhibitor* inhibitor_;
    VtdlDesktopLauncherProgress* launcher_;
    VtdlDesktopNotifier* notifier_;
    VtdlFreeSpaceCheck free_space_;
    bool free_space_accepted_ = false;
};

}  // namespace vtdl
