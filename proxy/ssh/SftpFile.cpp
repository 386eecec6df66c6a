#include "proxy/ssh/SftpFile.h"

#include <unistd.h>

#include <cerrno>

namespace proxy {

SftpFile::SftpFile(SshConnection& connection, sftp_file file, std::uint64_t size, std::chrono::seconds stall_timeout)
    : connection_(connection), file_(file), size_(size), stall_timeout_(stall_timeout) {}

SftpFile::~SftpFile() {
    // Closing waits for the server's answer: a server that stopped answering
    // (or a connection that is gone) keeps the handle instead.
    const bool settled = !reader_ || reader_->drain();
    reader_.reset();
    if (lost_ || !settled) return;
    auto g = connection_.lock();
    if (!connection_.sftp()) return;
    SshConnection::Request request(connection_);
    sftp_close(file_);
}

bool SftpFile::read_at(std::uint64_t offset, char* buffer, std::size_t size) {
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

}  // namespace proxy
