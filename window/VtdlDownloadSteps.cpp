#include "window/VtdlDownloadSteps.h"

using S = VtdlDownloadSteps::State;

// The order matters: a state higher up hides the ones below it (a countdown
// runs while suspended, a reconnect starts while the download is suspended).
VtdlDownloadSteps::State VtdlDownloadSteps::derive(const Elsewhere& now) const
{
    if (now.closing || aborted)
        return S::Closing;
    if (completed || dl_state == DlState::Completed)
        return S::Completed;
    if (now.counting_down)
        return S::CountingDown;
    if (choosing_folder)
        return S::ChoosingFolder;
    if (now.proxy_starting)
        return S::Starting;
    if (now.asking_host_key)
        return S::AskingHostKey;
    if (failed)
        return S::Failed;
    if (!connected && now.connect_in_progress)
        return S::Connecting;
    if (in_transfer())
        return S::Downloading;
    if (dl_state == DlState::Suspended)
        return S::Suspended;
    if (connected && !listed)
        return S::Listing;
    return S::Connecting;
}
