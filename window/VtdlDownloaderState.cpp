// The controller state and everything on screen that follows from it: the
// tool buttons, the speed selector and the status line.
// Steps only change the controller's fields and ask for a refresh; the
// refresh runs once per event-loop turn however many fields changed.
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "widgets/VtqwLabel.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"

#include <QComboBox>
#include <QToolButton>

namespace {

// What each state allows; the status line is chosen in show_status_line.
struct Controls {
    VtdlDownloader::ControllerState state;
    bool suspend;
    bool resume;
    bool speed;
};

using S = VtdlDownloader::ControllerState;
constexpr Controls kControls[] = {
    {S::Starting, false, false, true},      {S::Connecting, false, false, true},
    {S::AskingHostKey, false, false, true}, {S::ChoosingFolder, false, false, true},
    {S::Listing, false, false, true},       {S::Downloading, true, false, true},
    {S::Suspended, false, true, true},      {S::CountingDown, true, true, true},
    {S::Completed, false, false, false},    {S::Failed, false, true, true},
    {S::Closing, false, false, false},
};

}  // namespace

const char* VtdlDownloader::state_name(ControllerState state)
{
    switch (state) {
    case S::Starting: return "starting";
    case S::Connecting: return "connecting";
    case S::AskingHostKey: return "asking_host_key";
    case S::ChoosingFolder: return "choosing_folder";
    case S::Listing: return "listing";
    case S::Downloading: return "downloading";
    case S::Suspended: return "suspended";
    case S::CountingDown: return "counting_down";
    case S::Completed: return "completed";
    case S::Failed: return "failed";
    case S::Closing: return "closing";
    }
    return "unknown";
}

// The order matters: a state higher up hides the ones below it (a countdown
// runs while suspended, a reconnect starts while the download is suspended).
VtdlDownloader::ControllerState VtdlDownloader::derive_state() const
{
    if (closing_ || aborted_)
        return S::Closing;
    if (completed_ || dl_state_ == DlState::Completed)
        return S::Completed;
    if (in_auto_resume_)
        return S::CountingDown;
    if (choosing_folder_)
        return S::ChoosingFolder;
    if (lifecycle_ && lifecycle_->is_creating())
        return S::Starting;
    if (connect_dialog_ && connect_dialog_->is_asking_host_key())
        return S::AskingHostKey;
    if (failed_)
        return S::Failed;
    if (!connected_ && connect_in_progress())
        return S::Connecting;
    if (dl_state_ == DlState::Started || dl_state_ == DlState::Transferring)
        return S::Downloading;
    if (dl_state_ == DlState::Suspended)
        return S::Suspended;
    if (connected_ && !listed_)
        return S::Listing;
    return S::Connecting;
}

void VtdlDownloader::schedule_refresh()
{
    if (refresh_pending_)
        return;
    refresh_pending_ = true;
    QMetaObject::invokeMethod(this, [this] { refresh_controls(); }, Qt::QueuedConnection);
}

void VtdlDownloader::refresh_controls()
{
    refresh_pending_ = false;
    const ControllerState state = derive_state();
    if (state != shown_state_)
        qDebug("vtdl::downloader::state %s -> %s.", state_name(shown_state_), state_name(state));
    shown_state_ = state;
    for (const Controls& row : kControls) {
        if (row.state != state)
            continue;
        // A suspension asked for is on its way: nothing more to suspend.
        suspend_button_->setEnabled(row.suspend && !(state == S::Downloading && suspend_requested_));
        resume_button_->setEnabled(row.resume);
        speed_combo_->setEnabled(row.speed);
    }
    // The tray's one command, Exit, is offered in every state.
    show_status_line(state);
}

void VtdlDownloader::show_status_line(ControllerState state)
{
    QString text;
    if (state == S::CountingDown)
        text = tr("Run auto-resume after %1 seconds.").arg(countdown_left_);
    else if (state == S::Listing && preferences_->choose_folder_before_listing)
        text = tr("Listing download files ...");
    if (!text.isEmpty())
        status_label_->setText(text);
    status_label_->setVisible(!text.isEmpty());
}
