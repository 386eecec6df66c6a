// The client's end of the pipe for the codec: reads go straight to the
// stream, writes collect in a buffer that flush() sends in one piece once a
// message is complete, so a message costs one system call instead of one
// per token part. The bytes on the pipe are the same.
#pragma once

#include "zrptpipc/_win32/endpoint.h"

#include <cstdint>
#include <vector>

namespace platform {
class PipeStream;
}

namespace zrptpipc {
struct ipc_filter;
}

namespace zrptpc {

class ZrpTerminalProxyClientEndpoint final : public zrptpipc::endpoint {
public:
    explicit ZrpTerminalProxyClientEndpoint(platform::PipeStream& stream) noexcept : stream_(stream) {}

    long read_some(void* buffer, std::size_t count) noexcept override;
    long write_some(const void* buffer, std::size_t count) noexcept override;
    void shutdown() noexcept override;
    int wait_fd() const noexcept override;
    // Sends what was written since the last flush; false with
    // platform::last_error() set when the pipe failed.
    bool flush() noexcept;

    // Flushes the write handle of `filter` when it is such an endpoint.
    static bool flush_filter(zrptpipc::ipc_filter* filter) noexcept;

private:
    platform::PipeStream& stream_;
    std::vector<std::uint8_t> pending_;
};

}  // namespace zrptpc
