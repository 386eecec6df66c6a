#include "proxy/PipeSource.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace proxy {

long PipeSource::read_some(void* buffer, std::size_t count) noexcept {
    if (count == 0) return 0;
    if (message_bytes_ >= kMaxMessageBytes) {
        platform::set_last_error(EMSGSIZE);
        return -1;
    }
    if (begin_ == end_) {
        long got = -1;
        try {
            got = source_(buffer_, sizeof buffer_);
        } catch (...) {
        }
        if (got == 0) return 0;
        if (got < 0 || static_cast<std::size_t>(got) > sizeof buffer_) {
            platform::set_last_error(EIO);
            return -1;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    const std::size_t take = std::min({count, end_ - begin_, kMaxMessageBytes - message_bytes_});
    std::memcpy(buffer, buffer_ + begin_, take);
    begin_ += take;
    message_bytes_ += take;
    total_ += take;
    return static_cast<long>(take);
}

long PipeSource::write_some(const void*, std::size_t) noexcept {
    platform::set_last_error(EBADF);
    return -1;
}

}  // namespace proxy
