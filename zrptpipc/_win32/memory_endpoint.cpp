/*
 * Backs an endpoint with a byte vector: writes append at its end and reads copy from a position
 * that moves forward, without removing what was read. A read with nothing left returns 0, the end
 * of the stream, though a later write makes bytes readable again.
 */
#include "zrptpipc/_win32/memory_endpoint.h"

#include <algorithm>
#include <cstring>

namespace zrptpipc {

memory_endpoint::memory_endpoint(const void* data, std::size_t size) { assign(data, size); }

long memory_endpoint::read_some(void* buffer, std::size_t count) noexcept {
    ++read_calls_;
    std::size_t n = std::min(count, unread());
    if (read_chunk_ != 0)
        n = std::min(n, read_chunk_);
    if (n != 0)
        std::memcpy(buffer, bytes_.data() + read_pos_, n);
    read_pos_ += n;
    return static_cast<long>(n);
}

long memory_endpoint::write_some(const void* buffer, std::size_t count) noexcept {
    ++write_calls_;
    try {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes_.insert(bytes_.end(), p, p + count);
        if (record_writes_)
            write_sizes_.push_back(count);
    } catch (...) {
        // The method is noexcept, so an allocation failure has to become an error return here.
        return -1;
    }
    return static_cast<long>(count);
}

void memory_endpoint::clear() noexcept {
    // The read cap and the write recording switch stay as set.
    bytes_.clear();
    read_pos_ = 0;
    write_sizes_.clear();
    write_calls_ = 0;
    read_calls_ = 0;
}

void memory_endpoint::assign(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.assign(p, p + size);
    read_pos_ = 0;
}

}  // namespace zrptpipc
