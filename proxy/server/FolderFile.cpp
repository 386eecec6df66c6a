/*
 * Copies pieces of an open file to the same offset of another, by copy_file_range until that is
 * refused as unsupported, then by pread and pwrite through a buffer. The refusal is remembered in
 * use_range_, so later calls go straight to the buffer. Offsets are passed explicitly, so neither
 * descriptor's file position matters.
 */
#include "proxy/server/FolderFile.h"

#include <unistd.h>

#include <cerrno>

namespace proxy {

FolderFile::~FolderFile() {
    if (fd_ >= 0) close(fd_);
}

bool FolderFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    // A short read is a failure, so a range that runs past the end gives false.
    return pread(fd_, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

ServerFile::Status FolderFile::copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t,
                                       std::size_t& moved, int& error, const std::function<bool()>&) {
    moved = 0;
    ssize_t n = -1;
    if (use_range_) {
        loff_t in = static_cast<loff_t>(offset), out = static_cast<loff_t>(offset);
        n = copy_file_range(fd_, &in, out_fd, &out, want, 0);
        // Which side failed is not told: a write failure shows again below.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) use_range_ = false;
        else if (n < 0) {
            error = errno;
            return Status::ReadFailed;
        }
    }
    // Also entered by the call that was just refused, which still copies its piece from the
    // unchanged `offset`.
    if (!use_range_) {
        buffer_.resize(want);
        n = pread(fd_, buffer_.data(), want, static_cast<off_t>(offset));
        if (n < 0) {
            error = errno;
            return Status::ReadFailed;
        }
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = pwrite(out_fd, buffer_.data() + done, static_cast<std::size_t>(n - done),
                               static_cast<off_t>(offset + done));
            if (w <= 0) {
                // A write of 0 bytes sets no errno; without this exit the loop would not end.
                error = w < 0 ? errno : EIO;
                return Status::WriteFailed;
            }
            done += w;
        }
    }
    if (n == 0) return Status::End;
    // May be less than `want`; the next piece starts at offset + moved.
    moved = static_cast<std::size_t>(n);
    return Status::Data;
}

}  // namespace proxy
