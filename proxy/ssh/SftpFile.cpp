#include "proxy/ssh/SftpFile.h"

#include <unistd.h>

#include <cerrno>

namespace proxy {

SftpFile::SftpFile(SshConnection& connection, sftp_file file, std::uint64_t size, std::chrono::seconds stall_timeout,
                   SftpStripes::Opener opener)
    : connection_(connection), file_(file), size_(size), stall_timeout_(stall_timeout), opener_(std::move(opener)) {}

SftpFile::~SftpFile() {
    end_stripes();
    // Closing waits for the server's answer: a server that stopped answering
    // (or a connection that is gone) keeps the handle instead.
    const bool settled = !unsettled_ && (!reader_ || reader_->drain());
    reader_.reset();
    if (lost_ || !settled) return;
    auto g = connection_.lock();
    if (!connection_.sftp()) return;
    SshConnection::Request request(connection_);
    sftp_close(file_);
}

bool SftpFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
    end_stripes();
    reader_.reset();
    SftpReader reader(connection_, file_, offset, offset + size, stall_timeout_);
    std::size_t done = 0;
    while (done < size) {
        std::size_t got = 0;
        SftpReader::Status s = reader.read(buffer + done, size - done, got, size, {});
        if (s == SftpReader::Status::Lost) lost_ = true;
        if (s != SftpReader::Status::Data) return false;
        done += got;
    }
    return true;
}

ServerFile::Status SftpFile::copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window,
                                     std::size_t& moved, int& error, const std::function<bool()>& stop) {
    moved = 0;
    if (opener_ && connection_.streams() > 1 && window >= kStripedWindow && !lost_)
        return copy_striped(out_fd, offset, want, window, moved, error, stop);
    end_stripes();  // a speed limit came: the main connection alone follows it closely
    if (!reader_ || reader_->offset() != offset)
        reader_ = std::make_unique<SftpReader>(connection_, file_, offset, size_, stall_timeout_);
    if (buffer_.size() < want) buffer_.resize(want);
    // The caller took `want` bytes from the speed limit: all of them are
    // moved (a reply carries less), or the limit would hold back more than
    // it lets through.
    std::size_t got = 0;
    while (got < want) {
        std::size_t n = 0;
        switch (reader_->read(buffer_.data() + got, want - got, n, window, stop)) {
        case SftpReader::Status::Data: got += n; continue;
        case SftpReader::Status::End: break;
        case SftpReader::Status::Failed: error = EIO; return Status::ReadFailed;
        case SftpReader::Status::Stopped: if (got == 0) return Status::Stopped; break;
        case SftpReader::Status::Lost: lost_ = true; return Status::Lost;
        }
        break;
    }
    if (got == 0) return Status::End;
    std::size_t done = 0;
    while (done < got) {
        ssize_t w = pwrite(out_fd, buffer_.data() + done, got - done, static_cast<off_t>(offset + done));
        if (w <= 0) {
            error = w < 0 ? errno : EIO;
            return Status::WriteFailed;
        }
        done += static_cast<std::size_t>(w);
    }
    moved = got;
    return Status::Data;
}

void SftpFile::end_stripes() {
    if (!stripes_) return;
    stripes_->end();
    if (!stripes_->settled()) unsettled_ = true;
    stripes_.reset();
}

ServerFile::Status SftpFile::copy_striped(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window,
                                          std::size_t& moved, int& error, const std::function<bool()>& stop) {
    if (!stripes_ || stripes_->counted() != offset) {
        end_stripes();
        reader_.reset();  // its requests are taken before the streams use the handle
        // No more streams than blocks are left.
        const std::uint64_t blocks = (size_ - offset + SftpStripes::kBlock - 1) / SftpStripes::kBlock;
        const auto streams = static_cast<unsigned>(std::min<std::uint64_t>(connection_.streams(), blocks));
        stripes_ = std::make_unique<SftpStripes>(connection_, file_, opener_, offset, size_, out_fd, streams,
                                                 std::max<std::uint64_t>(window, 2 * streams * SftpStripes::kBlock),
                                                 stall_timeout_, stop);
    }
    const Status s = stripes_->wait(offset, want, moved, error);
    if (s == Status::Lost) lost_ = true;
    if (s != Status::Data) end_stripes();
    return s;
}

}  // namespace proxy
