// Reads whole ZRPTPIPC messages from the pipe. The input comes from an
// untrusted peer: every length is bounded and any malformed token ends the
// read with false, after which the stream is not resynchronised.
#pragma once

#include "proxy/WireMessage.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace proxy {

class WireReader {
public:
    // `source` reads up to n bytes into the buffer: the count, 0 at end, <0 on error.
    using Source = std::function<long(void*, std::size_t)>;
    explicit WireReader(Source source);

    // One message of any kind; false at end of stream or on malformed input.
    bool read(WireMessage& message);
    const std::string& error() const { return error_; }
    // Bytes consumed so far (statistics).
    std::uint64_t bytes_read() const { return total_; }

    static constexpr std::size_t kMaxArgs = 1024;
    static constexpr std::size_t kMaxSequence = 65536;
    static constexpr std::size_t kMaxMessageBytes = 16u << 20;

private:
    bool fill(void* out, std::size_t n);
    bool header(std::uint8_t& code, std::uint8_t& flags, std::uint16_t& length);
    bool value(std::uint8_t code, void* payload, std::size_t size);
    bool u8(std::uint8_t code, std::uint64_t& v, std::size_t size);
    bool text(std::u16string& out, bool& null_text);
    bool argument(WireArg& arg, bool data_header_read);
    bool fail(const char* why);

    Source source_;
    std::string error_;
    std::atomic<std::uint64_t> total_{0};
    std::size_t message_bytes_ = 0;
    unsigned char buffer_[65536];
    std::size_t begin_ = 0, end_ = 0;
};

}  // namespace proxy
