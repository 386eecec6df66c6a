// Base of the sender, receiver and event dispatcher: one std::thread that runs
// the virtual run().
#pragma once

#include <thread>

namespace zrptpc {

class ZrpTerminalProxyClientThread {
public:
    ZrpTerminalProxyClientThread() = default;
    ZrpTerminalProxyClientThread(const ZrpTerminalProxyClientThread&) = delete;
    ZrpTerminalProxyClientThread& operator=(const ZrpTerminalProxyClientThread&) = delete;
    // Joins a thread that is still joinable, so an object is never destroyed
    // under its own running body.
    virtual ~ZrpTerminalProxyClientThread();

    virtual void run() {}
    // The thread's name as tools (top -H, perf, /proc) show it; at most 15
    // characters.
    virtual const char* thread_name() const { return "zrp-client"; }
    // False when the thread could not be created.
    virtual bool start();
    // Waits without time-out; does nothing when never started or already joined.
    virtual void join();

private:
    std::thread thread_;
};

}  // namespace zrptpc
