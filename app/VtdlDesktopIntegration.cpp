/*
 * Passes the events of a download on to the desktop services and keeps the user's answer about
 * free space. While data flows, transfer_active() and progress() feed the sleep inhibitor and the
 * launcher bar; ended() closes both before it decides on a notification. The services are children
 * of this object and share the session bus, and only the inhibitor also gets the system bus.
 */
#include "app/VtdlDesktopIntegration.h"

#include "app/VtdlDesktopLauncherProgress.h"
#include "app/VtdlDesktopSleepInhibitor.h"

namespace vtdl {

VtdlDesktopIntegration::VtdlDesktopIntegration(QObject* parent)
    : VtdlDesktopIntegration(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), parent)
{
}

VtdlDesktopIntegration::VtdlDesktopIntegration(const QDBusConnection& session, const QDBusConnection& system,
                                               QObject* parent)
    : QObject(parent),
      inhibitor_(new VtdlDesktopSleepInhibitor(session, system, this)),
      launcher_(new VtdlDesktopLauncherProgress(session, this)),
      notifier_(new VtdlDesktopNotifier(session, this))
{
    if (!session.isConnected())
        qDebug("vtdl::desktop::integration no session bus; notifications, launcher progress and the portal are off.");
}

// The child objects are deleted by the QObject base after this body, so shutdown() can still use
// them.
VtdlDesktopIntegration::~VtdlDesktopIntegration()
{
    shutdown();
}

void VtdlDesktopIntegration::transfer_active(bool active)
{
    if (active)
        inhibitor_->take();
    else
        inhibitor_->release();
}

void VtdlDesktopIntegration::progress(qint64 done, qint64 total)
{
    launcher_->setProgress(done, total);
}

void VtdlDesktopIntegration::progress_cleared()
{
    launcher_->clear();
}

// The lock and the bar are dealt with first, because the early return below skips just the
// notification.
void VtdlDesktopIntegration::ended(const VtdlEndNotice& notice, bool window_active)
{
    qDebug("vtdl::desktop::integration::ended (kind=%d) ...", int(notice.kind()));
    transfer_active(false);
    if (notice.kind() == VtdlEndNotice::Completed)
        launcher_->complete();
    else
        launcher_->clear();
    if (!notice.notifies() || window_active) {
        // When both reasons hold, the log names window_active.
        qDebug("vtdl::desktop::integration::ended skipped [%s].", window_active ? "window_active" : "user_stop");
        return;
    }
    notifier_->notify(notice.summary(), notice.body(), notice.folder(), notice.urgency(), notice.category());
}

// Can run more than once, as the destructor calls it again; a launcher bar that is already hidden
// sends nothing.
void VtdlDesktopIntegration::shutdown()
{
    inhibitor_->release();
    launcher_->clear();
}

bool VtdlDesktopIntegration::check_free_space(qint64 bytes_needed, const QString& folder, QWidget* parent)
{
    if (free_space_accepted_) {
        qDebug("vtdl::desktop::free_space::check skipped [already_accepted].");
        return true;
    }
    const qint64 free = free_space_.freeBytes(folder);
    // Nothing needed or an unknown (negative) free size counts as fitting.
    const bool fits = bytes_needed <= 0 || free < 0 || bytes_needed <= free;
    const bool goOn = free_space_.check(bytes_needed, folder, parent);
    // Remembered only when the user went on despite a shortage: 10 bytes needed with 4 free and a
    // yes skips later questions, while 10 needed with 20 free is measured again next time, and so
    // is a cancelled check.
    free_space_accepted_ = goOn && !fits;
    return goOn;
}

void VtdlDesktopIntegration::set_folder_opener(VtdlDesktopNotifier::Opener opener)
{
    notifier_->setOpener(std::move(opener));
}

void VtdlDesktopIntegration::set_free_space_source(VtdlFreeSpaceCheck::Source source)
{
    // Replaces the whole check object, so free_space() and check_free_space() both use the new
    // source from their next call.
    free_space_ = VtdlFreeSpaceCheck(std::move(source));
}

}  // namespace vtdl
