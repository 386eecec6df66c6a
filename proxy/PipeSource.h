// The proxy's reading end of the pipe as the codec's endpoint: counts the
// bytes for the statistics and bounds what one message may take, since the
// peer is not trusted. It keeps no buffer of its own: the codec asks for every
// token part on its own, and the platform's pipe stream already serves such
// small reads from what the kernel delivered.
#pragma once

#include "zrptpipc/_win32/endpoint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace proxy {

class PipeSource final : public zrptpipc::endpoint {
public:
    // Reads up to n bytes into the buffer: the count, 0 at end, < 0 on error.
    using Source = std::function<long(void*, std::size_t)>;
    explicit PipeSource(Source source) : source_(std::move(source)) {}

    long read_some(void* buffer, std::size_t count) noexcept override;
    // The proxy never writes through its receiving filter.
    long write_some(const void* buffer, std::size_t count) noexcept override;

    // Starts the byte budget of the next message.
    void begin_message() { message_bytes_ = 0; }
    // Bytes handed to the codec so far.
    std::uint64_t bytes_read() const { return total_; }

    static constexpr std::size_t kMaxMessageBytes = 16u << 20;

private:
    Source source_;
    std::atomic<std::uint64_t> total_{0};
    std::size_t message_bytes_ = 0;
};

}  // namespace proxy
