// One connected end of the proxy pipe (see platform/pipe.h).
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// Writes go straight to the socket; reads may be served from a small buffer
// of what the kernel already delivered. One thread may read and another write
// at the same time; shutdown() may come from any thread.
class PipeStream {
public:
    // Takes ownership of `fd`, a connected stream socket.
    explicit PipeStream(int fd, bool buffered_reads = true) noexcept;
    ~PipeStream();
    PipeStream(const PipeStream&) = delete;
    PipeStream& operator=(const PipeStream&) = delete;

    // Reads up to `count` bytes (at least one unless the peer closed);
    // returns the number read, 0 at end of stream, -1 on error (last_error()).
    long read_some(void* buffer, std::size_t count) noexcept;
    // Writes up to `count` bytes; returns the number written or -1 (EPIPE
    // when the peer has gone; no SIGPIPE is raised).
    long write_some(const void* buffer, std::size_t count) noexcept;
    // Ends the connection in both directions; a thread blocked in read_some
    // returns. Safe to call from any thread, more than once. The descriptor
    // stays open until destruction, so it is never reused under a reader.
    void shutdown() noexcept;
    int fd() const noexcept { return fd_; }

    static constexpr std::size_t buffer_size = 64 * 1024;

private:
    long receive(void* buffer, std::size_t count) noexcept;

    int fd_;
    bool buffered_;
    std::size_t begin_ = 0, end_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

}  // namespace platform
