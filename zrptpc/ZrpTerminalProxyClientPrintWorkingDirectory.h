// Asks the server for its working directory; start() returns once the path
// has arrived.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientOperation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientPrintWorkingDirectory : public ZrpTerminalProxyClientOperation {
public:
    static ZrpTerminalProxyClientPrintWorkingDirectory* create_obj(ZrpTerminalProxyClientHandler* handler,
                                                                   const fs::VtfsZrpSessionConfiguration* configuration,
                                                                   std::uint16_t term_id);
    ~ZrpTerminalProxyClientPrintWorkingDirectory() override;

    // Waits for the path after a successful start; ends with the handler's
    // failure when one of its threads has ended meanwhile.
    bool start() override;
    std::u16string result_path();

    std::uint16_t notify_data(const ZrpTerminalProxyClientDataMessage& message) override;
    void wake() override;
    // Waits up to `limit` for a wake (a handler thread ended); the facade
    // waits so between its working queries, which the proxy answers from a
    // 16 ms cache anyway.
    void wait_for_wake(std::chrono::milliseconds limit);

private:
    using ZrpTerminalProxyClientOperation::ZrpTerminalProxyClientOperation;

    std::mutex lock_;
    std::condition_variable signal_;
    std::u16string result_path_;
    // An empty path is an answer too: the wait ends on any path message.
    bool path_received_ = false;
    std::uint64_t wakes_ = 0;
};

}  // namespace zrptpc
