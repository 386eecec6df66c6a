// What the pipe channel reads from and writes to: a connected byte stream.
// The filter's read and write handles are endpoints; it borrows them.
#pragma once

#include <cstddef>

namespace zrptpipc {

class endpoint {
public:
    virtual ~endpoint() = default;
    // Reads up to `count` bytes: the number read (at least 1), 0 at end of
    // stream, -1 on error with platform::last_error() set to the errno value.
    virtual long read_some(void* buffer, std::size_t count) noexcept = 0;
    // Writes up to `count` bytes: the number written, or -1 as above.
    virtual long write_some(const void* buffer, std::size_t count) noexcept = 0;
    // Ends the stream so that a blocked reader returns; default does nothing.
    virtual void shutdown() noexcept {}
    // The descriptor a reader may wait on (poll) when read_some fails with
    // EAGAIN; -1 when there is none.
    virtual int wait_fd() const noexcept { return -1; }
};

}  // namespace zrptpipc
