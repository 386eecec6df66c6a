/*
 * Answers reads and copies from a vector of bytes, with no source descriptor involved.
 */
#include "proxy/server/MemoryFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace proxy {

bool MemoryFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    // Subtracting after the first test avoids an overflow of offset + size. With 10 bytes held,
    // offset 8 and size 3 fail because 3 > 2.
    if (offset > data_.size() || size > data_.size() - offset) return false;
    std::memcpy(buffer, data_.data() + offset, size);
    return true;
}

ServerFile::Status MemoryFile::copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t,
                                       std::size_t& moved, int& error, const std::function<bool()>&) {
    moved = 0;
    if (offset >= data_.size()) return Status::End;
    // The End test above keeps this subtraction from wrapping.
    const std::size_t n = std::min<std::uint64_t>(want, data_.size() - offset);
    std::size_t done = 0;
    while (done < n) {
        ssize_t w = pwrite(out_fd, data_.data() + offset + done, n - done, static_cast<off_t>(offset + done));
        // A write of 0 bytes is reported as EIO, since repeating it could loop forever.
        if (w <= 0) {
            error = w < 0 ? errno : EIO;
            return Status::WriteFailed;
        }
        done += static_cast<std::size_t>(w);
    }
    moved = n;
    return Status::Data;
}

}  // namespace proxy
