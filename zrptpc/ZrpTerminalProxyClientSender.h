// Writes queued command requests and confirmation responses to the pipe, in
// order. After a stop request the queue is drained first.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zrptpipc {
struct ipc_filter;
}

namespace zrptpc {

class ZrpTerminalProxyClientHandler;
class ZrpTerminalProxyClientMessage;

class ZrpTerminalProxyClientSender : public ZrpTerminalProxyClientThread {
public:
    ZrpTerminalProxyClientSender(zrptpipc::ipc_filter* filter, ZrpTerminalProxyClientHandler* handler);
    ~ZrpTerminalProxyClientSender() override;

    void run() override;
    const char* thread_name() const override { return "zrp-sender"; }

    // 0, 8 when the item cannot be queued, 0xFFFF once the sender has ended
    // or stopped on an error.
    std::uint16_t push_request(std::shared_ptr<ZrpTerminalProxyClientMessage> request);
    std::uint16_t push_response(std::shared_ptr<ZrpTerminalProxyClientMessage> response);
    void stop();
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    std::uint16_t error_code() const { return error_code_.load(std::memory_order_acquire); }

private:
    struct Item {
        std::uint8_t kind;  // 1 command request, 2 command response
        std::shared_ptr<ZrpTerminalProxyClientMessage> message;
    };

    std::uint16_t push(std::uint8_t kind, std::shared_ptr<ZrpTerminalProxyClientMessage> message);
    bool next_msg(Item& item, std::uint16_t& code);
    std::uint16_t send(const Item& item);

    zrptpipc::ipc_filter* filter_;
    ZrpTerminalProxyClientHandler* handler_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> error_stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint16_t> error_code_{0};
    std::mutex queue_lock_;
    std::condition_variable queue_signal_;
    std::deque<Item> queue_;
};

}  // namespace zrptpc
