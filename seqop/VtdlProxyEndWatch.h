// While it lives, sets `ended` and wakes the operation's waits once the
// proxy client ends (the proxy gone, the pipe broken, the client closing),
// so that a wait for the user's answer does not outlast the proxy.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace fs {
class VtfsZrpFileSystem;
}

class VtdlProxyEndWatch {
public:
    VtdlProxyEndWatch(fs::VtfsZrpFileSystem* file_system, std::atomic<bool>& ended, std::function<void()> wake);
    ~VtdlProxyEndWatch();

    VtdlProxyEndWatch(const VtdlProxyEndWatch&) = delete;
    VtdlProxyEndWatch& operator=(const VtdlProxyEndWatch&) = delete;

private:
    fs::VtfsZrpFileSystem* file_system_;
    std::uint64_t id_;
};
