// The controller state: derived by VtdlDownloadSteps, in one place, from the
// steps' fields and what the other parts know. VtdlStateControls shows it on
// the tool buttons, the speed selector and the status line; steps only
// change fields and ask for a refresh.
#include "window/VtdlDownloader.h"

#include "app/VtdlPreferences.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlStateControls.h"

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
        [this] {
            return VtdlStateControls::Reading{derive_state(), steps_.suspend_requested, countdown_->seconds_left()};
        },
        preferences_->choose_folder_before_listing, this);
}

// The other parts' side of the state, read together with the steps'.
VtdlDownloader::ControllerState VtdlDownloader::derive_state() const
{
    return steps_.derive({close_->is_closing(), countdown_->is_running(), proxy_starting(),
                          connect_dialog_ && connect_dialog_->is_asking_host_key(), connect_in_progress()});
}

void VtdlDownloader::schedule_refresh()
{
    state_controls_->schedule_refresh();
}
