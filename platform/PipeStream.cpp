#include "platform/PipeStream.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

PipeStream::PipeStream(int fd, bool buffered_reads) noexcept
    : fd_(fd), buffered_(buffered_reads)
{
    if (buffered_) {
        buffer_.reset(new (std::nothrow) unsigned char[buffer_size]);
        buffered_ = buffer_ != nullptr;
    }
}

PipeStream::~PipeStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

long PipeStream::receive(void* buffer, std::size_t count) noexcept
{
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, count, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        // A non-blocking descriptor's caller does its own waiting.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || (::fcntl(fd_, F_GETFL) & O_NONBLOCK)) {
            set_last_error(static_cast<std::uint32_t>(errno));
            return -1;
        }
        // Not recv() but poll(): a thread blocked in recv() on a local socket
        // is woken each time the peer takes bytes another thread of ours
        // wrote to it (the socket has become writable), only to sleep again.
        pollfd input{fd_, POLLIN, 0};
        while (::poll(&input, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

long PipeStream::read_some(void* buffer, std::size_t count) noexcept
{
    if (count == 0)
        return 0;
    if (!buffered_)
        return receive(buffer, count);
    if (begin_ == end_) {
        // A large request gains nothing from a detour through the buffer.
        if (count >= buffer_size)
            return receive(buffer, count);
        const long n = receive(buffer_.get(), buffer_size);
        if (n <= 0)
            return n;
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(count, end_ - begin_);
    std::memcpy(buffer, buffer_.get() + begin_, n);
    begin_ += n;
    return static_cast<long>(n);
}

long PipeStream::write_some(const void* buffer, std::size_t count) noexcept
{
    if (count == 0)
        return 0;
    for (;;) {
        const ssize_t n = ::send(fd_, buffer, count, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR) {
            set_last_error(static_cast<std::uint32_t>(errno));
            return -1;
        }
    }
}

void PipeStream::shutdown() noexcept
{
    // A second call fails with ENOTCONN, which is harmless.
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace platform
