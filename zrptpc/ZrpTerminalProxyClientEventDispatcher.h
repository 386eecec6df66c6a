// Answers the proxy's confirmation requests one at a time: terminal questions
// through the client's callbacks, file questions through the transfer's event
// pump. The queue lock only guards the queue, so the receiver can go on
// queueing while a question is answered.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zrptpc {

class ZrpTerminalProxyClientDispatchedEvent;
class ZrpTerminalProxyClientHandler;
class ZrpTerminalProxyClientMessage;
class ZrpTerminalProxyClientTransfer;

class ZrpTerminalProxyClientEventDispatcher : public ZrpTerminalProxyClientThread {
public:
    using Message = ZrpTerminalProxyClientMessage;

    explicit ZrpTerminalProxyClientEventDispatcher(ZrpTerminalProxyClientHandler* handler);
    ~ZrpTerminalProxyClientEventDispatcher() override;

    // Receiver thread: queue a confirmation request (0, or an error code).
    std::uint16_t notify_cmdreq_term_confirm(const Message* request);
    std::uint16_t notify_cmdreq_op_confirm(const Message* request);

    void run() override;
    const char* thread_name() const override { return "zrp-dispatcher"; }
    void stop();
    bool stop_requested() const { return stop_requested_.load(std::memory_order_acquire); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // One step: answer the front event or wait up to 16 ms for one. The
    // response, when one was made, is handed back to the caller.
    std::uint16_t perf_evt(std::unique_ptr<Message>& response);

private:
    std::uint16_t enqueue(const char* name, const Message* request, bool operation);
    std::uint16_t answer(const ZrpTerminalProxyClientDispatchedEvent& event, std::unique_ptr<Message>& response);
    std::uint16_t answer_transfer(const ZrpTerminalProxyClientDispatchedEvent& event, Message& response);

    ZrpTerminalProxyClientHandler* handler_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable signal_;
    std::deque<std::unique_ptr<ZrpTerminalProxyClientDispatchedEvent>> queue_;
    // The transfer whose answer is awaited, so that stop() can wake the wait.
    std::mutex await_lock_;
    ZrpTerminalProxyClientTransfer* awaiting_ = nullptr;
};

}  // namespace zrptpc
