#include "proxy/ssh/SftpPrefetch.h"

#include "proxy/ProxyReasons.h"

#include <algorithm>
#include <cstring>

namespace proxy {

namespace {

// SFTP version 3 packet types and status codes.
constexpr std::uint8_t kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kLstat = 7, kFstat = 8,
                       kRealpath = 16, kStatus = 101, kHandle = 102, kData = 103, kName = 104, kAttrs = 105;
constexpr std::uint32_t kAttrSize = 0x1, kAttrUidGid = 0x2, kAttrPermissions = 0x4, kAttrTimes = 0x8;
constexpr std::uint32_t kTypeMask = 0170000, kTypeRegular = 0100000;
constexpr std::uint32_t kReadFlag = 1;
constexpr std::uint32_t kStatusEof = 1, kStatusNoSuchFile = 2, kStatusPermissionDenied = 3;
constexpr std::uint32_t kChunk = 64 * 1024;
constexpr std::uint32_t kLongestPacket = 256 * 1024 + 1024;

void put32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.append(b, 4);
}

void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}

void put_string(std::string& out, const std::string& s) {
    put32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

std::uint32_t get32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

// A length-prefixed string at the start of [p, p + size); false when it does not fit.
bool get_string(const char* p, std::size_t size, const char*& data, std::uint32_t& length) {
    if (size < 4) return false;
    length = get32(p);
    if (length > size - 4) return false;
    data = p + 4;
    return true;
}

// The parts of SFTP version 3 attributes a check needs.
struct Attrs {
    std::uint32_t flags = 0, permissions = 0, mtime = 0;
    std::uint64_t size = 0;
};

bool get_attrs(const char* p, std::size_t size, Attrs& a) {
    auto take32 = [&](std::uint32_t& v) {
        if (size < 4) return false;
        v = get32(p);
        p += 4;
        size -= 4;
        return true;
    };
    if (!take32(a.flags)) return false;
    std::uint32_t hi = 0, lo = 0, skip = 0;
    if ((a.flags & kAttrSize) && !(take32(hi) && take32(lo))) return false;
    a.size = (std::uint64_t{hi} << 32) | lo;
    if ((a.flags & kAttrUidGid) && !(take32(skip) && take32(skip))) return false;
    if ((a.flags & kAttrPermissions) && !take32(a.permissions)) return false;
    if ((a.flags & kAttrTimes) && !(take32(skip) && take32(a.mtime))) return false;
    return true;
}

std::uint16_t reason_of_status(std::uint32_t code) {
    switch (code) {
    case kStatusEof: return reason::kReadError;  // shorter than the plan said
    case kStatusNoSuchFile: return reason::kFileNotFound;
    case kStatusPermissionDenied: return reason::kPermissionDenied;
    default: return reason::kReadError;
    }
}

}  // namespace

SftpPrefetch::SftpPrefetch(SshConnection& connection, std::string root, std::vector<const PlannedFile*> files,
                           std::function<bool()> stop)
    : connection_(connection), root_(std::move(root)), wanted_(std::move(files)), stop_requested_(std::move(stop)) {
    wanted_.shrink_to_fit();
    index_files();
    if (wanted_.empty() || !start_channel()) return;
    thread_ = std::thread([this] { run(); });
}

std::size_t SftpPrefetch::slot_of(const PlannedFile* file) const {
    // Fibonacci hashing spreads the plan's evenly spaced addresses.
    const auto mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

void SftpPrefetch::index_files() {
    std::size_t size = 16;
    while (size < 2 * wanted_.size()) size *= 2;  // at most half full: short probes
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
        std::size_t at = slot_of(wanted_[i]);
        while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

std::optional<std::size_t> SftpPrefetch::index_of(const PlannedFile* file) const {
    for (std::size_t at = slot_of(file); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
        if (wanted_[slots_[at] - 1] == file) return slots_[at] - 1;
    return std::nullopt;
}

SftpPrefetch::~SftpPrefetch() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    auto g = connection_.lock();
    SshConnection::Request request(connection_);
    // Without a session its channels went with it.
    if (channel_ && connection_.session()) {
        ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
}

bool SftpPrefetch::start_channel() {
    auto g = connection_.lock();
    if (!connection_.session()) return false;
    // The channel's open, its subsystem request and the version packet wait
    // on the server like any request.
    SshConnection::Request request(connection_);
    channel_ = ssh_channel_new(connection_.session());
    if (!channel_) return false;
    std::string init;
    put32(init, 5);
    init += static_cast<char>(kInit);
    put32(init, 3);
    bool ok = ssh_channel_open_session(channel_) == SSH_OK && ssh_channel_request_subsystem(channel_, "sftp") == SSH_OK &&
              ssh_channel_write(channel_, init.data(), static_cast<std::uint32_t>(init.size())) ==
                  static_cast<int>(init.size());
    // The server's version packet; its extensions are not needed here.
    std::string in;
    while (ok && (in.size() < 4 || in.size() < 4 + std::size_t{get32(in.data())})) {
        char buf[4096];
        const int n = ssh_channel_read(channel_, buf, sizeof buf, 0);
        if (n <= 0) ok = false;
        else in.append(buf, static_cast<std::size_t>(n));
        if (in.size() >= 4 && get32(in.data()) > kLongestPacket) ok = false;
    }
    if (ok && (in.size() < 9 || static_cast<std::uint8_t>(in[4]) != kVersion)) ok = false;
    if (ok) input_ = in.substr(4 + get32(in.data()));
    if (!ok) {
        ssh_channel_free(channel_);
        channel_ = nullptr;
    }
    return ok;
}

bool SftpPrefetch::send(std::uint8_t type, const std::string& body, std::uint32_t id) {
    // Gathered and written together (flush), so that many requests share one SSH packet.
    put32(output_, static_cast<std::uint32_t>(body.size() + 5));
    output_ += static_cast<char>(type);
    put32(output_, id);
    output_ += body;
    return true;
}

bool SftpPrefetch::flush() {
    if (output_.empty()) return true;
    const bool ok = ssh_channel_write(channel_, output_.data(), static_cast<std::uint32_t>(output_.size())) ==
                    static_cast<int>(output_.size());
    output_.clear();
    return ok;
}

bool SftpPrefetch::send_path(std::uint8_t type, Wait kind, std::size_t index) {
    std::string body;
    put_string(body, path_of(index));
    const std::uint32_t id = next_id_++;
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
    if (type == kStatus) return size >= 4 ? reason_of_status(get32(body)) : reason::kReadError;
    Attrs a;
    if (kind == Wait::Lstat || kind == Wait::Fstat) {
        if (type != kAttrs || !get_attrs(body, size, a) || !(a.flags & kAttrPermissions)) return reason::kReadError;
        // A link, a folder, a device: not the file that was planned.
        if ((a.permissions & kTypeMask) != kTypeRegular) return reason::kPermissionDenied;
        if (kind == Wait::Lstat) return 0;
        const PlannedFile& w = *wanted_[index];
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
    const bool below = real.size() > root_.size() && real.compare(0, root_.size(), root_) == 0 && real[root_.size()] == '/';
    return below ? 0 : reason::kPermissionDenied;
}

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
    if (r.kind == Wait::Read) --f.reads;
    if (f.done) return;
    const char* data = nullptr;
    std::uint32_t length = 0;
    switch (r.kind) {
    case Wait::Lstat:
    case Wait::Realpath:
    case Wait::Fstat:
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
    std::size_t at = 0;
    std::lock_guard<std::mutex> g(lock_);
    while (input_.size() - at >= 4) {
        const std::uint32_t length = get32(input_.data() + at);
        if (length < 5 || length > kLongestPacket) return false;
        if (input_.size() - at < 4 + std::size_t{length}) break;
        const char* p = input_.data() + at + 4;
        handle(static_cast<std::uint8_t>(p[0]), get32(p + 1), p + 5, length - 5);
        at += 4 + length;
    }
    input_.erase(0, at);
    // Files the transfer went past are dropped once they are done.
    for (auto it = files_.begin(); it != files_.end() && it->first < floor_;)
        if (it->second.done && it->second.reads == 0) {
            ahead_ -= it->second.fetched.data.size();
            it = files_.erase(it);
        } else {
            ++it;
        }
    return true;
}

bool SftpPrefetch::stalled(std::chrono::steady_clock::time_point last_answer) const {
    return !requests_.empty() && std::chrono::steady_clock::now() - last_answer > connection_.deadline();
}

void SftpPrefetch::run() {
    std::vector<char> buffer(kChunk + 1024);
    auto last_answer = std::chrono::steady_clock::now();
    for (;;) {
        bool progress = false;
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
                next_ = std::max(next_, floor_);
                while (next_ < wanted_.size() && in_flight_ < kFilesInFlight && ahead_ < kBytesAhead &&
                       next_ - floor_ < kFilesAhead) {
                    File& f = files_[next_];
                    f.fetched.data.resize(wanted_[next_]->size);
                    ahead_ += wanted_[next_]->size;
                    ++in_flight_;
                    send_checks(next_++, false);
                }
                if (next_ >= wanted_.size() && in_flight_ == 0) {
                    ended_ = true;
                    changed_.notify_all();
                    return;
                }
            }
            if (!flush()) {
                fail_all(reason::kConnectionLost);
                return;
            }
            const int n = ssh_channel_read_nonblocking(channel_, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0);
            if (n < 0 || (n == 0 && ssh_channel_is_eof(channel_))) {
                fail_all(reason::kConnectionLost);
                return;
            }
            if (n > 0) {
                input_.append(buffer.data(), static_cast<std::size_t>(n));
                last_answer = std::chrono::steady_clock::now();
                if (!dispatch() || !flush()) {
                    fail_all(reason::kConnectionLost);
                    return;
                }
                progress = true;
            }
        }
        if (!progress && !connection_.wait_readable(5)) {
            fail_all(reason::kConnectionLost);
            return;
        }
    }
}

std::optional<SftpPrefetch::Fetched> SftpPrefetch::take(const PlannedFile& file) {
    const std::optional<std::size_t> at = index_of(&file);
    if (!at || !channel_) return std::nullopt;
    const std::size_t index = *at;
    std::unique_lock<std::mutex> g(lock_);
    if (index < floor_) return std::nullopt;  // taken, or gone past
    floor_ = index;
    changed_.wait(g, [&] {
        auto it = files_.find(index);
        return (it != files_.end() && it->second.done) || ended_;
    });
    floor_ = index + 1;
    auto it = files_.find(index);
    if (it == files_.end() || !it->second.done) return Fetched{{}, ended_failure_ ? ended_failure_ : reason::kConnectionLost};
    Fetched out = std::move(it->second.fetched);
    ahead_ -= out.data.size();
    if (it->second.reads == 0) files_.erase(it);
    else it->second.fetched.data = {};
    return out;
}

}  // namespace proxy
