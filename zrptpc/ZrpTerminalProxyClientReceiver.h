// Reads every message the proxy sends and routes it through the handler:
// responses are parked, confirmation requests go to the dispatcher, data
// messages to the operations or the terminal event assembly.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientThread.h"

#include <atomic>
#include <cstdint>

namespace zrptpipc {
struct ipc_filter;
}

namespace zrptpc {

class ZrpTerminalProxyClientHandler;

class ZrpTerminalProxyClientReceiver : public ZrpTerminalProxyClientThread {
public:
    ZrpTerminalProxyClientReceiver(zrptpipc::ipc_filter* filter, ZrpTerminalProxyClientHandler* handler);
    ~ZrpTerminalProxyClientReceiver() override;

    void run() override;
    const char* thread_name() const override { return "zrp-receiver"; }
    void stop() { stop_requested_.store(true, std::memory_order_release); }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    std::uint16_t error_code() const { return error_code_.load(std::memory_order_acquire); }

private:
    std::uint16_t receive_one();

    zrptpipc::ipc_filter* filter_;
    ZrpTerminalProxyClientHandler* handler_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint16_t> error_code_{0};
};

}  // namespace zrptpc
