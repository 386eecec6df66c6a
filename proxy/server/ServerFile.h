// One source file of a transfer, open for reading on its server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace proxy {

class ServerFile {
public:
    enum class Status { Data, End, ReadFailed, WriteFailed, Lost, Stopped };

    virtual ~ServerFile() = default;

    // Exactly `size` bytes at `offset` (to check bytes already present).
    virtual bool read_at(std::uint64_t offset, char* buffer, std::size_t size) = 0;

    // Moves the next bytes, from `offset` on and at most `want`, into
    // `out_fd` at the same offset; `moved` says how many. `window` bounds what
    // a backend asks for ahead of the copy (a speed limit asks for less).
    // End: the file had no byte left; ReadFailed also when it shrank.
    // `error` holds the errno of a failed local read or write.
    virtual Status copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window,
                           std::size_t& moved, int& error, const std::function<bool()>& stop) = 0;
};

}  // namespace proxy
