// Endpoint over the platform's pipe (a connected Unix domain socket).
#pragma once

#include "platform/pipe.h"
#include "zrptpipc/_win32/endpoint.h"

namespace zrptpipc {

class pipe_endpoint final : public endpoint {
public:
    // Borrows `stream`, which must outlive the endpoint.
    explicit pipe_endpoint(platform::PipeStream& stream) noexcept : stream_(stream) {}
    long read_some(void* buffer, std::size_t count) noexcept override;
    long write_some(const void* buffer, std::size_t count) noexcept override;
    void shutdown() noexcept override;
    int wait_fd() const noexcept override { return stream_.fd(); }
    platform::PipeStream& stream() noexcept { return stream_; }

private:
    platform::PipeStream& stream_;
};

}  // namespace zrptpipc
