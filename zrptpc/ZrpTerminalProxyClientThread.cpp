/*
 * Runs the virtual run() on one owned std::thread; a creation the system refuses becomes a false
 * from start().
 */
#include "zrptpc/ZrpTerminalProxyClientThread.h"

#include <pthread.h>
#include <system_error>

namespace zrptpc {

ZrpTerminalProxyClientThread::~ZrpTerminalProxyClientThread()
{
    if (thread_.joinable())
        thread_.join();
}

bool ZrpTerminalProxyClientThread::start()
{
    try {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), thread_name());
            run();
        });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void ZrpTerminalProxyClientThread::join()
{
    // A thread that joins itself would deadlock, so a call from run() returns.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

}  // namespace zrptpc
