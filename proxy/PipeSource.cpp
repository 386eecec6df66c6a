/*
 * Passes reads from the source on to the codec within a byte budget that only begin_message()
 * renews, so that has to be called before each message.
 */
#include "proxy/PipeSource.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>

namespace proxy {

long PipeSource::read_some(void* buffer, std::size_t count) noexcept {
    if (count == 0) return 0;
    if (message_bytes_ >= kMaxMessageBytes) {
        platform::set_last_error(EMSGSIZE);
        return -1;
    }
    const std::size_t want = std::min(count, kMaxMessageBytes - message_bytes_);
    long got = -1;
    try {
        got = source_(buffer, want);
    } catch (...) {
    }
    if (got == 0) return 0;
    // A count above what was asked for cannot be true and would break the budget, so it is treated
    // as an error.
    if (got < 0 || static_cast<std::size_t>(got) > want) {
        platform::set_last_error(EIO);
        return -1;
    }
    const auto take = static_cast<std::size_t>(got);
    message_bytes_ += take;
    total_ += take;
    return static_cast<long>(take);
}

long PipeSource::write_some(const void*, std::size_t) noexcept {
    platform::set_last_error(EBADF);
    return -1;
}

}  // namespace proxy
