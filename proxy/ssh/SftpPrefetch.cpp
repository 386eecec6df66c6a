/*
 * Fetches a plan's small files on a worker thread over one SFTP channel, taking each through path
 * checks, open, checks of the open handle, reads and close as the answers arrive. The worker
 * starts new files, writes the gathered requests, receives what came and hands each packet to
 * handle(), which queues that file's next requests. take() runs beside it: it moves floor_
 * forward, which lets the worker go further, and waits on changed_ until its file is done or the
 * fetch has ended. Where both locks are needed, the connection's is taken before lock_; add() and
 * take() hold lock_ only.
 */
#include "proxy/ssh/SftpPrefetch.h"

#include "proxy/ProxyReasons.h"
#include "proxy/ssh/SftpPacket.h"

#include <algorithm>
#include <cstring>

namespace proxy {

namespace {

using namespace sftp;

constexpr std::uint32_t kReadFlag = 1;
// The most one read request asks for: a file of 150000 bytes takes three, of 65536, 65536 and
// 18928 bytes.
constexpr std::uint32_t kChunk = 64 * 1024;

}  // namespace

SftpPrefetch::SftpPrefetch(SshConnection& connection, std::string root, std::vector<const PlannedFile*> files,
                           std::function<bool()> stop, bool more)
    : connection_(connection), root_(std::move(root)), stop_requested_(std::move(stop)), wanted_(files.begin(), files.end()),
      more_(more) {
    index_files();
    // Without a channel, or with nothing to fetch now or later, no thread starts; channel_ stays
    // null, so ok() is false and take() gives nothing.
    if ((wanted_.empty() && !more_) || !start_channel()) return;
    thread_ = std::thread([this] { run(); });
}

std::size_t SftpPrefetch::slot_of(const PlannedFile* file) const {
    // Fibonacci hashing spreads the plan's evenly spaced addresses.
    const auto mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file)) * 0x9E3779B97F4A7C15ull;
    // The mask keeps the slot in range only because the table's size is a power of two. Bits from
    // 32 up are taken since the lowest bits of the product depend on the lowest address bits
    // alone, which alignment makes alike.
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

// Rebuilds the table from nothing, for 100 files with 256 slots. At least half the slots stay
// free, which is what ends the probe loops.
void SftpPrefetch::index_files() {
    std::size_t size = 16;
    while (size < 2 * wanted_.size()) size *= 2;  // at most half full: short probes
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < wanted_.size(); ++i) index_file(i);
}

// Linear probing from the file's own slot. Indexes go in by rising order, so a pointer given twice
// is found at its first place.
void SftpPrefetch::index_file(std::size_t index) {
    std::size_t at = slot_of(wanted_[index]);
    while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = static_cast<std::uint32_t>(index + 1);
}

void SftpPrefetch::add(const std::vector<const PlannedFile*>& files, bool last) {
    {
        std::lock_guard<std::mutex> g(lock_);
        const std::size_t from = wanted_.size();
        wanted_.insert(wanted_.end(), files.begin(), files.end());
        // With 16 slots the ninth file makes 18 > 16 and the table is rebuilt with 32. The rebuild
        // covers the new files too, so they are added singly only in the other case.
        if (2 * wanted_.size() > slots_.size()) index_files();
        else
            for (std::size_t i = from; i < wanted_.size(); ++i) index_file(i);
        if (last) more_ = false;
    }
    added_.notify_all();
}

std::optional<std::size_t> SftpPrefetch::index_of(const PlannedFile* file) const {
    for (std::size_t at = slot_of(file); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
        if (wanted_[slots_[at] - 1] == file) return slots_[at] - 1;
    return std::nullopt;
}

SftpPrefetch::~SftpPrefetch() {
    {
        // Set under lock_, or the worker could test stop_, miss the notify and then sleep on
        // added_ for good. No take() may still be waiting here: a worker that leaves by stop_ does
        // not set ended_.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    added_.notify_all();
    // The worker uses channel_ without asking whether it is still there, so it must be gone before
    // the channel is ended.
    if (thread_.joinable()) thread_.join();
    auto g = connection_.lock();
    SshConnection::Request request(connection_);
    // Without a session its channels went with it.
    if (channel_) channel_->end(connection_.session() != nullptr);
    channel_.reset();  // its input is filled under the connection's lock
}

bool SftpPrefetch::start_channel() {
    auto g = connection_.lock();
    if (!connection_.session()) return false;
    // The channel's open, its subsystem request and the version packet wait
    // on the server like any request.
    SshConnection::Request request(connection_);
    auto opened = SftpChannel::open_many(connection_.session(), 1, [this] { return connection_.wait_readable(20); });
    if (!opened.empty()) channel_ = std::move(opened.front());
    return channel_ != nullptr;
}

// True means queued, not sent: a write that fails shows in flush().
bool SftpPrefetch::send(std::uint8_t type, const std::string& body, std::uint32_t id) {
    // Gathered and written together (flush), so that many requests share one SSH packet.
    channel_->send(type, id, body);
    return true;
}

bool SftpPrefetch::flush() { return channel_->flush(); }

bool SftpPrefetch::send_path(std::uint8_t type, Wait kind, std::size_t index) {
    std::string body;
    put_string(body, path_of(index));
    const std::uint32_t id = next_id_++;
    // Recorded under its id before it is sent; handle() finds the file and the kind of answer
    // through this entry alone.
    requests_[id] = Request{kind, index};
    return send(type, body, id);
}

bool SftpPrefetch::send_open(std::size_t index) {
    std::string body;
    put_string(body, path_of(index));
    put32(body, kReadFlag);
    put32(body, 0);  // no attributes
    const std::uint32_t id = next_id_++;
    requests_[id] = Request{Wait::Open, index};
    files_[index].stage = Stage::Open;
    return send(kOpen, body, id);
}

void SftpPrefetch::send_checks(std::size_t index, bool with_handle) {
    File& f = files_[index];
    // next_stage() runs when this count reaches 0, so it must equal the requests sent below: lstat
    // and real path, and fstat once there is a handle.
    f.checks = with_handle ? 3 : 2;
    if (with_handle) {
        std::string body;
        put_string(body, f.handle);
        const std::uint32_t id = next_id_++;
        requests_[id] = Request{Wait::Fstat, index};
        send(kFstat, body, id);
    }
    send_path(kLstat, Wait::Lstat, index);
    send_path(kRealpath, Wait::Realpath, index);
}

std::uint16_t SftpPrefetch::check(Wait kind, std::size_t index, std::uint8_t type, const char* body,
                                  std::size_t size) const {
    // A status never passes a check, whatever its code: even 0, success, falls to the default of
    // reason_of_status() and gives kReadError.
    if (type == kStatus) return size >= 4 ? reason_of_status(get32(body)) : reason::kReadError;
    Attrs a;
    if (kind == Wait::Lstat || kind == Wait::Fstat) {
        if (type != kAttrs || !get_attrs(body, size, a) || !(a.flags & kAttrPermissions)) return reason::kReadError;
        // A link, a folder, a device: not the file that was planned.
        if ((a.permissions & kTypeMask) != kTypeRegular) return reason::kPermissionDenied;
        if (kind == Wait::Lstat) return 0;
        const PlannedFile& w = *wanted_[index];
        // SFTP version 3 gives whole seconds: an mtime of 1700000000 matches a planned mtime_ns of
        // 1700000000000000000 and no other. A size or time the server left out counts as a
        // difference.
        const bool same = (a.flags & kAttrSize) && a.size == w.size && (a.flags & kAttrTimes) &&
                          static_cast<std::int64_t>(a.mtime) * 1000000000 == w.mtime_ns;
        return same ? 0 : reason::kReadError;
    }
    // Realpath: one name, which must lie below the session folder.
    const char* name = nullptr;
    std::uint32_t length = 0;
    if (type != kName || size < 4 || get32(body) != 1 || !get_string(body + 4, size - 4, name, length))
        return reason::kReadError;
    const std::string real(name, length);
    // With root_ "/s" the name "/s/a" passes, while "/sx/a" and "/s" itself are refused.
    return real != root_ && at_or_below(real, root_) ? 0 : reason::kPermissionDenied;
}

// Called when the last check of a stage has held: after the first checks it opens the file, after
// those on the handle it sends all reads at once.
void SftpPrefetch::next_stage(std::size_t index) {
    File& f = files_[index];
    if (f.stage == Stage::Check) {
        send_open(index);
        return;
    }
    f.stage = Stage::Read;
    const std::uint64_t total = wanted_[index]->size;
    for (std::uint64_t at = 0; at < total; at += kChunk)
        send_read(index, at, static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunk, total - at)));
    // An empty file has no read whose answer could finish it.
    if (total == 0) finish(index, 0);
}

bool SftpPrefetch::send_read(std::size_t index, std::uint64_t offset, std::uint32_t length) {
    std::string body;
    put_string(body, files_[index].handle);
    put64(body, offset);
    put32(body, length);
    const std::uint32_t id = next_id_++;
    requests_[id] = Request{Wait::Read, index, offset, length};
    ++files_[index].reads;
    return send(kRead, body, id);
}

bool SftpPrefetch::send_close(std::size_t index) {
    std::string body;
    put_string(body, files_[index].handle);
    const std::uint32_t id = next_id_++;
    requests_[id] = Request{Wait::Close, index};
    return send(kClose, body, id);
}

// Ends a file once; later calls change nothing, so in_flight_ falls by one per file. Needs lock_
// held. The bytes of a good file stay counted in ahead_ until it is taken or dropped; a failed one
// gives them back here.
void SftpPrefetch::finish(std::size_t index, std::uint16_t failure) {
    File& f = files_[index];
    if (f.done) return;
    f.done = true;
    --in_flight_;
    f.fetched.failure = failure;
    if (failure) {
        ahead_ -= f.fetched.data.size();
        f.fetched.data = {};
    }
    if (!f.handle.empty()) send_close(index);
    changed_.notify_all();
}

// Takes lock_ itself, so the caller must not hold it. Files already done keep their bytes for
// take(). The counters are left as they are, because the worker returns right after each call.
void SftpPrefetch::fail_all(std::uint16_t failure) {
    std::lock_guard<std::mutex> g(lock_);
    ended_ = true;
    ended_failure_ = failure;
    for (auto& [index, f] : files_)
        if (!f.done) {
            f.done = true;
            f.fetched = Fetched{{}, failure};
        }
    changed_.notify_all();
}

void SftpPrefetch::handle(std::uint8_t type, std::uint32_t id, const char* body, std::size_t size) {
    auto it = requests_.find(id);
    if (it == requests_.end()) return;  // not ours: an answer to nothing is ignored
    const Request r = it->second;
    requests_.erase(it);
    auto fit = files_.find(r.file);
    if (r.kind == Wait::Close || fit == files_.end()) return;  // a file given up already
    File& f = fit->second;
    // Counted before the test of done: a failed file's late answers must still bring reads to 0,
    // or dispatch() would never drop it.
    if (r.kind == Wait::Read) --f.reads;
    if (f.done) return;
    const char* data = nullptr;
    std::uint32_t length = 0;
    switch (r.kind) {
    case Wait::Lstat:
    case Wait::Realpath:
    case Wait::Fstat:
        // After one failed check the other answers of that stage find the file done and are
        // ignored.
        if (const std::uint16_t failure = check(r.kind, r.file, type, body, size)) finish(r.file, failure);
        else if (--f.checks == 0) next_stage(r.file);
        return;
    case Wait::Open:
        if (type == kHandle && get_string(body, size, data, length)) {
            f.handle.assign(data, length);
            f.stage = Stage::Verify;
            send_checks(r.file, true);
        } else {
            finish(r.file, type == kStatus && size >= 4 ? reason_of_status(get32(body)) : reason::kReadError);
        }
        return;
    case Wait::Read:
        // The length test keeps the copy inside the buffer, since a request never reaches past the
        // planned size. If 65536 bytes asked for at offset 65536 bring 32768, the other 32768 are
        // asked for at 98304.
        if (type == kData && get_string(body, size, data, length) && length <= r.length) {
            std::memcpy(f.fetched.data.data() + r.offset, data, length);
            f.received += length;
            // A short reply: the rest is asked for again.
            if (length < r.length && length > 0) send_read(r.file, r.offset + length, r.length - length);
            else if (length == 0) finish(r.file, reason::kReadError);
            if (f.received == wanted_[r.file]->size) finish(r.file, 0);
        } else {
            finish(r.file, type == kStatus && size >= 4 ? reason_of_status(get32(body)) : reason::kReadError);
        }
        return;
    case Wait::Close: return;
    }
}

bool SftpPrefetch::dispatch() {
    std::lock_guard<std::mutex> g(lock_);
    if (!channel_->packets([this](std::uint8_t type, std::uint32_t id, const char* body, std::size_t size) {
            handle(type, id, body, size);
        }))
        return false;
    // Files the transfer went past are dropped once they are done.
    for (auto it = files_.begin(); it != files_.end() && it->first < floor_;)
        if (it->second.done && it->second.reads == 0) {
            // A file already taken has empty data, so its bytes are not subtracted twice.
            ahead_ -= it->second.fetched.data.size();
            it = files_.erase(it);
        } else {
            ++it;
        }
    return true;
}

// Time runs from the last bytes received, not per request: one slow answer among others that keep
// coming is no stall.
bool SftpPrefetch::stalled(std::chrono::steady_clock::time_point last_answer) const {
    return !requests_.empty() && std::chrono::steady_clock::now() - last_answer > connection_.deadline();
}

void SftpPrefetch::run() {
    auto last_answer = std::chrono::steady_clock::now();
    for (;;) {
        bool progress = false;
        {
            // Everything asked is answered and the plan is still walked:
            // nothing to do until it gives more files.
            std::unique_lock<std::mutex> g(lock_);
            if (more_ && next_ >= wanted_.size() && in_flight_ == 0) {
                added_.wait(g, [this] { return stop_ || !more_ || next_ < wanted_.size(); });
                // A close may still be unanswered in requests_, and the time slept would otherwise
                // count as a stall.
                last_answer = std::chrono::steady_clock::now();
            }
            if (stop_) return;
        }
        // Called on the worker's thread with neither lock held.
        if (stop_requested_ && stop_requested_()) {
            fail_all(reason::kUserAbort);
            return;
        }
        // Only a wait for an answer counts: idle time (nothing asked, the
        // transfer busy or waiting for the user) is no stall.
        if (requests_.empty()) last_answer = std::chrono::steady_clock::now();
        if (stalled(last_answer)) {
            fail_all(reason::kConnectionLost);
            return;
        }
        {
            auto c = connection_.lock();
            if (!connection_.session() || !ssh_is_connected(connection_.session())) {
                fail_all(reason::kConnectionLost);
                return;
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                if (stop_) return;
                // take() may have asked for a file not reached yet; those before it are skipped.
                // This also keeps next_ - floor_ below from wrapping around.
                next_ = std::max(next_, floor_);
                const std::size_t most_ahead = more_ ? kFilesAheadWhileWalked : kFilesAhead;
                // The byte limit is tested before a file is added, so ahead_ can pass it by one
                // file. While the plan is walked, with floor_ at 100 the last file started is 419.
                while (next_ < wanted_.size() && in_flight_ < kFilesInFlight && ahead_ < kBytesAhead &&
                       next_ - floor_ < most_ahead) {
                    File& f = files_[next_];
                    // Sized in full at once, so that replies can be copied to their offsets in
                    // whatever order they come.
                    f.fetched.data.resize(wanted_[next_]->size);
                    ahead_ += wanted_[next_]->size;
                    ++in_flight_;
                    send_checks(next_++, false);
                }
                // Answers to closes are not waited for: the closes were written by the flush after
                // the dispatch() that queued them.
                if (next_ >= wanted_.size() && in_flight_ == 0 && !more_) {
                    ended_ = true;
                    changed_.notify_all();
                    return;
                }
            }
            if (!flush()) {
                fail_all(reason::kConnectionLost);
                return;
            }
            const long n = channel_->receive();
            if (n < 0) {
                fail_all(reason::kConnectionLost);
                return;
            }
            if (n > 0) {
                last_answer = std::chrono::steady_clock::now();
                // The second flush sends the requests that the answers led to now, not a pass
                // later.
                if (!dispatch() || !flush()) {
                    fail_all(reason::kConnectionLost);
                    return;
                }
                progress = true;
            }
        }
        // Waits with both locks released, so that take(), add() and other users of the connection
        // can go on meanwhile.
        if (!progress && !connection_.wait_readable(5)) {
            fail_all(reason::kConnectionLost);
            return;
        }
    }
}

std::optional<SftpPrefetch::Fetched> SftpPrefetch::take(const PlannedFile& file) {
    if (!ok()) return std::nullopt;
    std::unique_lock<std::mutex> g(lock_);
    const std::optional<std::size_t> at = index_of(&file);
    if (!at) return std::nullopt;
    const std::size_t index = *at;
    if (index < floor_) return std::nullopt;  // taken, or gone past
    // Set before the wait, so that the worker jumps to this file and drops the ones before it; the
    // file itself is not below floor_ and stays.
    floor_ = index;
    changed_.wait(g, [&] {
        auto it = files_.find(index);
        return (it != files_.end() && it->second.done) || ended_;
    });
    floor_ = index + 1;
    auto it = files_.find(index);
    // The fetch ended before it got to this file, which fails with the reason the others were
    // given.
    if (it == files_.end() || !it->second.done) return Fetched{{}, ended_failure_ ? ended_failure_ : reason::kConnectionLost};
    Fetched out = std::move(it->second.fetched);
    ahead_ -= out.data.size();
    // A failed file can have reads under way; its entry stays until dispatch() has seen their
    // answers.
    if (it->second.reads == 0) files_.erase(it);
    else it->second.fetched.data = {};
    return out;
}

}  // namespace proxy
