// Lets another thread call off a client's creation at any moment: the pipe
// wait ends at once and a proxy already started is killed (SIGKILL), which
// also ends the begin exchange and the terminal creation that wait on it.
//
//   auto start = std::make_shared<zrptpc::ZrpTerminalProxyClientStart>();
//   // worker: ZrpTerminalProxyClient::create(path, name, tag, &conf, &handler, start) throws once cancelled
//   start->cancel();  // any thread, never blocks
#pragma once

#include "platform/CancelEvent.h"

#include <mutex>
#include <sys/types.h>

namespace zrptpc {

class ZrpTerminalProxyClientStart {
public:
    // Any thread; idempotent.
    void cancel();
    bool cancelled() const { return event_.is_set(); }
    const platform::CancelEvent& event() const { return event_; }

    // The creating thread, right after the proxy was started. A start that
    // has already been cancelled kills the proxy at once.
    void set_pid(pid_t pid);
    pid_t pid() const;

private:
    mutable std::mutex lock_;
    pid_t pid_ = -1;
    platform::CancelEvent event_;
};

}  // namespace zrptpc
