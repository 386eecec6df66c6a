/*
 * Copies a byte range of a remote file into a local descriptor with one thread per stream. Each
 * thread alternates between claim(), which hands it a block, and read_block(), which reports every
 * written piece through written(). On the caller's side wait() hands out the unbroken part from
 * the start, and by counting it opens the window for further claims. One mutex guards the maps,
 * positions and outcome, and one condition variable wakes both the streams and wait(). settled()
 * has its final value only after end() has joined the threads.
 */
#include "proxy/ssh/SftpStripes.h"

#include "proxy/ssh/SftpReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace proxy {

namespace {

// Each stream has its own buffer. It must hold at least SftpReader::kChunk, or no full chunk could
// be read straight into it and each would be parked and copied.
constexpr std::size_t kBuffer = 1u << 20;

}  // namespace

// Blocks are cut from `offset`, not at multiples of kBlock: from 1 MiB they begin at 1, 5 and 9
// MiB.
SftpStripes::SftpStripes(SshConnection& main, sftp_file main_file, Opener opener, std::uint64_t offset,
                         std::uint64_t size, int out_fd, unsigned streams, std::uint64_t ahead,
                         std::chrono::seconds stall_timeout, std::function<bool()> stop)
    : main_(main), main_file_(main_file), opener_(std::move(opener)), start_(offset), size_(size),
      ahead_(std::max<std::uint64_t>(ahead, kBlock)), out_fd_(fcntl(out_fd, F_DUPFD_CLOEXEC, 0)),
      stall_timeout_(stall_timeout), stop_(std::move(stop)), next_(offset), frontier_(offset), written_(offset),
      counted_(offset) {
    // No thread is started here, so running_ stays 0 and the first wait() returns this failure at
    // once.
    if (out_fd_ < 0) {
        failure_ = ServerFile::Status::WriteFailed;
        error_ = errno;
        return;
    }
    running_ = std::max(1u, streams);
    for (unsigned i = 0; i < running_; ++i) threads_.emplace_back([this, i] { run(i); });
}

SftpStripes::~SftpStripes() {
    // The streams write to out_fd_, so they are joined before it is closed.
    end();
    if (out_fd_ >= 0) close(out_fd_);
}

void SftpStripes::end() {
    {
        // ending_ is atomic, yet set under the lock: otherwise it could change between the test in
        // claim() and its wait, and the wake-up would be lost.
        std::lock_guard<std::mutex> g(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

bool SftpStripes::claim(Claim& c) {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        if (failure_ || stopped_ || ending_) return false;
        // Blocks given back go first, lowest first: they lie below next_, and the frontier cannot
        // pass them until they are written.
        if (!back_.empty()) {
            c.begin = back_.begin()->first;
            c.from = back_.begin()->second;
            back_.erase(back_.begin());
            upto_[c.begin] = c.from;
            return true;
        }
        // All claimed: a stream still reading may yet give its block back.
        if (next_ >= size_ && written_ >= size_) return false;
        // Not further ahead of the copy than the window allows.
        if (next_ < size_ && next_ < counted_ + ahead_) {
            // With ahead_ at 8 MiB and nothing counted from 0, the blocks at 0 and 4 MiB are
            // handed out; the one at 8 MiB waits for wait() to count some bytes.
            c.begin = c.from = next_;
            next_ = end_of(next_);
            upto_[c.begin] = c.begin;
            return true;
        }
        changed_.wait(g);
    }
}

// With the frontier at 0 and the block at 4 MiB already whole, finishing the block at 0 moves
// written_ to 4 and then straight on to 8 MiB. Until then the later block is only remembered in
// upto_.
void SftpStripes::written(std::uint64_t begin, std::uint64_t upto) {
    std::lock_guard<std::mutex> g(lock_);
    upto_[begin] = upto;
    const std::uint64_t before = written_;
    // The frontier moves over whole blocks; within its block as far as that is written.
    for (auto it = upto_.find(frontier_); it != upto_.end(); it = upto_.find(frontier_)) {
        written_ = it->second;
        if (it->second < end_of(frontier_)) break;
        frontier_ = it->second;
        upto_.erase(it);
    }
    if (written_ != before) changed_.notify_all();
}

void SftpStripes::give_back(const Claim& c, std::uint64_t upto) {
    {
        std::lock_guard<std::mutex> g(lock_);
        back_[c.begin] = upto;
    }
    changed_.notify_all();
}

void SftpStripes::fail(ServerFile::Status status, int error) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // A stop is kept apart from a failure, and only the first failure is kept, so later ones
        // cannot replace its cause.
        if (status == ServerFile::Status::Stopped) {
            stopped_ = true;
        } else if (!failure_) {
            failure_ = status;
            error_ = error;
        }
    }
    changed_.notify_all();
}

std::optional<ServerFile::Status> SftpStripes::read_block(SshConnection& connection, sftp_file file, const Claim& c,
                                                          std::vector<char>& buffer, int& error, bool& settled) {
    const std::uint64_t end = end_of(c.begin);
    SftpReader reader(connection, file, c.from, end, stall_timeout_);
    const std::function<bool()> stop = [this] { return stopping(); };
    std::uint64_t at = c.from;
    // Requests still under way when the block ends early: the handle is
    // closed only when the server answered them all.
    const auto ended = [&](ServerFile::Status status) {
        if (!reader.drain()) settled = false;
        return status;
    };
    while (at < end) {
        std::size_t got = 0;
        // The window is all that was left of the block at the start: a whole one is 64 requests of
        // 64 KiB.
        switch (reader.read(buffer.data(), buffer.size(), got, end - c.from, stop)) {
        case SftpReader::Status::Data: break;
        case SftpReader::Status::End: return ended(ServerFile::Status::ReadFailed);  // cannot be before `end`
        case SftpReader::Status::Failed:
            // Only the main connection's word ends the file: what an extra
            // one could not read (it may just be going down) is read there.
            if (&connection != &main_) {
                give_back(c, at);
                return ended(ServerFile::Status::Lost);
            }
            error = EIO;
            return ended(ServerFile::Status::ReadFailed);
        // Given back before the drain, which can take about a second, so another stream can go on
        // with the block meanwhile.
        case SftpReader::Status::Lost: give_back(c, at); return ended(ServerFile::Status::Lost);
        case SftpReader::Status::Stopped: give_back(c, at); return ended(ServerFile::Status::Stopped);
        }
        for (std::size_t done = 0; done < got;) {
            // pwrite leaves the file position alone, so streams can share the descriptor. It may
            // write less than asked, hence the loop; a result of 0 counts as an error, or the loop
            // might never end.
            const ssize_t w = pwrite(out_fd_, buffer.data() + done, got - done, static_cast<off_t>(at + done));
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                return ended(ServerFile::Status::WriteFailed);
            }
            done += static_cast<std::size_t>(w);
        }
        at += got;
        written(c.begin, at);
    }
    return std::nullopt;
}

void SftpStripes::run(unsigned index) {
    std::shared_ptr<SshConnection> extra;
    sftp_file file = main_file_;
    SshConnection* connection = &main_;
    if (index > 0) {
        extra = main_.stream(index);
        file = extra && !stopping() ? opener_(*extra) : nullptr;
        connection = extra.get();
    }
    std::optional<ServerFile::Status> end;
    if (file) {
        std::vector<char> buffer(kBuffer);
        Claim c;
        int error = 0;
        bool settled = true;
        while (!end && claim(c)) end = read_block(*connection, file, c, buffer, error, settled);
        // An extra stream lost, or one that could not be made, only leaves
        // its blocks to the others.
        const bool extra_lost = index > 0 && end && *end == ServerFile::Status::Lost;
        if (end && !extra_lost) fail(*end, error);
        if (index == 0 && !settled) main_settled_ = false;
        // An extra stream that may still get answers is made anew when needed.
        if (index > 0 && (extra_lost || !settled)) extra->interrupt();
        else if (index > 0) {
            auto g = extra->lock();
            if (extra->sftp()) {
                const SshConnection::Request request(*extra);
                sftp_close(file);
            }
        }
    }
    // Done on every path, even when no file could be opened: wait() relies on running_ reaching 0
    // to notice that nobody is left to write.
    std::lock_guard<std::mutex> g(lock_);
    --running_;
    changed_.notify_all();
}

std::uint64_t SftpStripes::counted() const {
    std::lock_guard<std::mutex> g(lock_);
    return counted_;
}

// `offset` must lie below size_, as no byte is ever written past the end. Written bytes are handed
// out before a failure or stop is reported, so what was copied ahead of it still counts.
ServerFile::Status SftpStripes::wait(std::uint64_t offset, std::size_t want, std::size_t& moved, int& error) {
    moved = 0;
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return written_ > offset || failure_ || stopped_ || running_ == 0; });
    if (written_ > offset) {
        moved = static_cast<std::size_t>(std::min<std::uint64_t>(written_ - offset, want));
        counted_ = offset + moved;
        g.unlock();
        changed_.notify_all();  // the window moved on
        return ServerFile::Status::Data;
    }
    if (failure_) {
        error = error_;
        return *failure_;
    }
    if (stopped_ || (stop_ && stop_())) return ServerFile::Status::Stopped;
    // Every stream has ended without a recorded failure or stop, and the byte at `offset` was not
    // written.
    error = EIO;
    return ServerFile::Status::ReadFailed;
}

}  // namespace proxy
