#include "proxy/ssh/SftpReader.h"

#include <algorithm>
#include <cstring>

namespace proxy {

SftpReader::SftpReader(SshConnection& connection, sftp_file file, std::uint64_t offset, std::uint64_t size,
                       std::chrono::seconds stall_timeout)
    : connection_(connection), file_(file), offset_(offset), size_(size), asked_(offset),
      stall_timeout_(stall_timeout) {
    auto g = connection_.lock();
    sftp_file_set_nonblocking(file_);
}

SftpReader::~SftpReader() { drain(); }

bool SftpReader::ask(std::uint64_t offset, std::uint32_t length) {
    // The library asks from the handle's own offset; each request sets it.
    if (sftp_seek64(file_, offset) != 0) return false;
    const int id = sftp_async_read_begin(file_, length);
    if (id < 0) return false;
    requests_.push_back(Request{static_cast<std::uint32_t>(id), offset, length});
    return true;
}

bool SftpReader::fill(std::uint64_t window) {
    window = std::max<std::uint64_t>(window, kChunk);
    while (asked_ < size_ && asked_ - offset_ < window) {
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, size_ - asked_));
        if (!ask(asked_, length)) return false;
        asked_ += length;
    }
    return true;
}

SftpReader::Status SftpReader::failure() {
    // A refusal of the server leaves the session usable; anything else is the connection.
    const bool alive = !connection_.cut() && connection_.session() && ssh_is_connected(connection_.session());
    const int code = alive && connection_.sftp() ? sftp_get_error(connection_.sftp()) : SSH_FX_CONNECTION_LOST;
    return !alive || code == SSH_FX_CONNECTION_LOST || code == SSH_FX_NO_CONNECTION || code == SSH_FX_OK
               ? Status::Lost
               : Status::Failed;
}

bool SftpReader::deliver_parked(char* buffer, std::size_t max, std::size_t& got) {
    auto it = parked_.find(offset_);
    if (it == parked_.end()) return false;
    std::vector<char> data = std::move(it->second);
    parked_.erase(it);
    got = std::min(max, data.size());
    std::memcpy(buffer, data.data(), got);
    offset_ += got;
    if (got < data.size()) parked_.emplace(offset_, std::vector<char>(data.begin() + static_cast<std::ptrdiff_t>(got), data.end()));
    return true;
}

SftpReader::Status SftpReader::read(char* buffer, std::size_t max, std::size_t& got, std::uint64_t window,
                                    const std::function<bool()>& stop) {
    got = 0;
    auto last_reply = std::chrono::steady_clock::now();
    std::vector<char> reply;
    for (;;) {
        if (deliver_parked(buffer, max, got)) return Status::Data;
        if (offset_ >= size_) return Status::End;
        int n;
        {
            auto g = connection_.lock();
            if (!connection_.sftp()) return Status::Lost;
            // The library reads a reply whole once its first bytes are in:
            // a server that stops in the middle of one is cut off by the
            // connection's watcher (on a stop or at the deadline).
            const SshConnection::Request request(connection_);
            if (!fill(window)) return failure();
            if (requests_.empty()) return Status::Failed;  // nothing under way and nothing parked: a gap
            const Request front = requests_.front();
            // The reply that comes next in file order goes straight to the caller.
            const bool direct = front.offset == offset_ && max >= front.length;
            if (!direct) reply.resize(front.length);
            n = sftp_async_read(file_, direct ? buffer : reply.data(), front.length, front.id);
            if (n != SSH_AGAIN) {
                requests_.pop_front();
                if (n < 0) return failure();
                if (n == 0) return Status::Failed;  // the file is shorter than it was
                const auto done = static_cast<std::uint32_t>(n);
                // A short reply: the rest is asked for again, in turn.
                if (done < front.length && !ask(front.offset + done, front.length - done)) return failure();
                if (direct) {
                    got = done;
                    offset_ += done;
                    return Status::Data;
                }
                reply.resize(done);
                parked_.emplace(front.offset, std::move(reply));
                reply = {};
                last_reply = std::chrono::steady_clock::now();
                continue;
            }
        }
        if (stop && stop()) return Status::Stopped;
        if (std::chrono::steady_clock::now() - last_reply > stall_timeout_) return Status::Lost;
        if (!connection_.wait_readable(50)) return Status::Lost;
    }
}

bool SftpReader::drain() {
    // Replies still under way are taken, so the library does not keep them;
    // a server that does not answer any more is given a moment only.
    if (drained_) return requests_.empty();
    drained_ = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::vector<char> sink(kChunk);
    while (!requests_.empty() && std::chrono::steady_clock::now() < until) {
        int n;
        {
            auto g = connection_.lock();
            if (!connection_.sftp() || !ssh_is_connected(connection_.session())) return false;
            const SshConnection::Request request(connection_);
            const Request& r = requests_.front();
            if (sink.size() < r.length) sink.resize(r.length);
            n = sftp_async_read(file_, sink.data(), r.length, r.id);
            if (n != SSH_AGAIN) requests_.pop_front();
            if (n < 0 && n != SSH_AGAIN) return false;
        }
        if (n == SSH_AGAIN && !connection_.wait_readable(20)) return false;
    }
    return requests_.empty();
}

}  // namespace proxy
