// The controller state: read here, in one place, from the controller's
// fields. VtdlStateControls shows it on the tool buttons, the speed selector
// and the status line; steps only change fields and ask for a refresh.
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlStateControls.h"

using S = VtdlDownloader::ControllerState;

const char* VtdlDownloader::state_name(ControllerState state)
{
    return VtdlStateControls::state_name(state);
}

VtdlDownloader::ControllerState VtdlDownloader::state() const
{
    return state_controls_->shown();
}

void VtdlDownloader::create_state_controls()
{
    state_controls_ = new VtdlStateControls(
        [this] { return VtdlStateControls::Reading{derive_state(), suspend_requested_, countdown_->seconds_left()}; },
        {suspend_button_, resume_button_, speed_combo_, status_label_},
        preferences_->choose_folder_before_listing, this);
}

// The order matters: a state higher up hides the ones below it (a countdown
// runs while suspended, a reconnect starts while the download is suspended).
VtdlDownloader::ControllerState VtdlDownloader::derive_state() const
{
    if (close_->is_closing() || aborted_)
        return S::Closing;
    if (completed_ || dl_state_ == DlState::Completed)
        return S::Completed;
    if (countdown_->is_running())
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
    state_controls_->schedule_refresh();
}
