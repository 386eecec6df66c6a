// Endpoint over an in-memory byte buffer, for benchmarks, fuzzing and tests:
// writes append to the buffer, reads consume it from the front, and the end
// of the buffer reads as the end of the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zrptpipc/_win32/endpoint.h"

namespace zrptpipc {

class memory_endpoint final : public endpoint {
public:
    memory_endpoint() = default;
    // Starts with `size` bytes of `data` to be read.
    memory_endpoint(const void* data, std::size_t size);

    long read_some(void* buffer, std::size_t count) noexcept override;
    long write_some(const void* buffer, std::size_t count) noexcept override;

    // Caps every read at `max_bytes` (0 = no cap), to exercise partial reads.
    void set_read_chunk(std::size_t max_bytes) noexcept { read_chunk_ = max_bytes; }
    // When set, records the size of every write_some call (see write_sizes()).
    void set_record_writes(bool on) noexcept { record_writes_ = on; }

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    std::size_t read_position() const noexcept { return read_pos_; }
    std::size_t unread() const noexcept { return bytes_.size() - read_pos_; }
    const std::vector<std::size_t>& write_sizes() const noexcept { return write_sizes_; }
    std::size_t write_calls() const noexcept { return write_calls_; }
    std::size_t read_calls() const noexcept { return read_calls_; }

    // Reads everything again from the start (the bytes stay).
    void rewind() noexcept { read_pos_ = 0; }
    // Drops all bytes and counters; keeps the allocated capacity.
    void clear() noexcept;
    // Replaces the content with `size` bytes of `data`, read position 0.
    void assign(const void* data, std::size_t size);

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t read_pos_ = 0;
    std::size_t read_chunk_ = 0;
    bool record_writes_ = false;
    std::vector<std::size_t> write_sizes_;
    std::size_t write_calls_ = 0;
    std::size_t read_calls_ = 0;
};

}  // namespace zrptpipc
