/*
 * Lets a start be cancelled before or after its process id is known: cancel() and set_pid() share
 * the event and the id under one lock, so whichever comes second does the kill.
 */
#include "zrptpc/ZrpTerminalProxyClientStart.h"

#include "platform/process.h"
#include "zrptpc/ZrpLog.h"

namespace zrptpc {

void ZrpTerminalProxyClientStart::cancel()
{
    std::lock_guard lock(lock_);
    event_.set();
    // Without an id yet, the set event alone carries the cancellation.
    if (pid_ > 0 && platform::kill_detached(pid_))
        log_debug("vtfs::zrptpc::term::create cancelled (pid %d killed).", static_cast<int>(pid_));
}

void ZrpTerminalProxyClientStart::set_pid(pid_t pid)
{
    std::lock_guard lock(lock_);
    pid_ = pid;
    if (event_.is_set() && platform::kill_detached(pid_))
        log_debug("vtfs::zrptpc::term::create cancelled (pid %d killed).", static_cast<int>(pid_));
}

pid_t ZrpTerminalProxyClientStart::pid() const
{
    std::lock_guard lock(lock_);
    return pid_;
}

}  // namespace zrptpc
