#include "proxy/ssh/SftpWalk.h"

#include "proxy/ProxyReasons.h"
#include "proxy/SafePath.h"
#include "proxy/ssh/SftpPacket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

namespace proxy {

using namespace sftp;

SftpWalk::SftpWalk(SshConnection& connection, std::string root) : connection_(connection), root_(std::move(root)) {
    nodes_.emplace_back();  // index 0 names no node
    auto g = connection_.lock();
    open_channels(1);
}

bool SftpWalk::open_channels(std::size_t count) {
    if (!connection_.session() || no_more_channels_) return false;
    // What the others were asked goes out first: they work while these open.
    for (Channel& c : channels_)
        if (!c.sftp->flush()) return false;
    SshConnection::Request request(connection_);
    auto opened = SftpChannel::open_many(connection_.session(), static_cast<unsigned>(count),
                                         [this] { return connection_.wait_readable(20); });
    // A server that allows fewer sessions is walked on those it gave.
    if (opened.size() < count) no_more_channels_ = true;
    for (auto& channel : opened) channels_.push_back(Channel{std::move(channel), {}, 0});
    return !opened.empty();
}

SftpWalk::~SftpWalk() {
    auto g = connection_.lock();
    SshConnection::Request request(connection_);
    for (Channel& c : channels_) c.sftp->end(connection_.session() != nullptr);
    // Their input is filled by whichever thread reads the session: gone
    // while the connection is still held.
    channels_.clear();
}

std::size_t SftpWalk::new_node(std::uint32_t source, std::vector<std::string> parts, int depth) {
    Node& n = nodes_.emplace_back();
    n.source = source;
    n.depth = depth;
    n.path = root_ + "/" + SafePath::join(parts);
    n.parts = std::move(parts);
    queued_.push_back(nodes_.size() - 1);
    return nodes_.size() - 1;
}

void SftpWalk::add(std::uint32_t source_index, std::vector<std::string> parts) {
    tops_.push_back(new_node(source_index, std::move(parts), 0));
}

void SftpWalk::add_refused(PlannedFile file) {
    // Planned as a failed entry under its name as given.
    Node& n = nodes_.emplace_back();
    n.source = file.source_index;
    n.parts = {std::move(file.name)};
    n.failure = file.failure;
    n.stage = Stage::Done;
    tops_.push_back(nodes_.size() - 1);
}

void SftpWalk::ask(std::size_t node, std::uint8_t type, Answer answer, const std::string& body) {
    Channel& c = channels_[nodes_[node].channel];
    const std::uint32_t id = next_id_++;
    c.asked[id] = {node, answer};
    c.sftp->send(type, id, body);
}

void SftpWalk::ask_path(std::size_t node, std::uint8_t type, Answer answer) {
    std::string body;
    put_string(body, nodes_[node].path);
    ask(node, type, answer, body);
}

void SftpWalk::ask_handle(std::size_t node, std::uint8_t type, Answer answer) {
    std::string body;
    put_string(body, nodes_[node].handle);
    ask(node, type, answer, body);
}

void SftpWalk::start_queued() {
    while (!queued_.empty()) {
        // The least busy channel; of busy ones the newest: the first
        // folders in the plan's order, which the transfer waits for first,
        // keep a channel to themselves the longest.
        auto least = channels_.begin();
        for (auto c = channels_.begin(); c != channels_.end(); ++c)
            if (c->folders < least->folders || (c->folders == least->folders && c->folders > 0)) least = c;
        // More channels while every one is busy, as many as the folders
        // waiting can use, opened together: a tree of a few files costs
        // one, a tree of many folders is spread over all of them.
        if (least->folders > 0 && channels_.size() < kChannels) {
            const std::size_t had = channels_.size();
            if (open_channels(std::min<std::size_t>(kChannels - had, queued_.size()))) least = channels_.begin() + had;
        }
        if (least->folders >= kFoldersPerChannel) return;
        const std::size_t node = queued_.front();
        queued_.pop_front();
        Node& n = nodes_[node];
        n.channel = static_cast<unsigned>(least - channels_.begin());
        ++least->folders;
        ++under_way_;
        // The entry itself, then its real path, in this order: a server
        // answers them in turn, so a swap after the lstat shows in the path.
        n.stage = Stage::Look;
        n.waiting = 2;
        ask_path(node, kLstat, Answer::Lstat);
        ask_path(node, kRealpath, Answer::Realpath);
    }
}

bool SftpWalk::is_inside(const char* body, std::size_t size) const {
    const char* name = nullptr;
    std::uint32_t length = 0;
    if (size < 4 || get32(body) < 1 || !get_string(body + 4, size - 4, name, length)) return false;
    return at_or_below(std::string(name, length), root_);
}

void SftpWalk::handle(unsigned channel, std::uint8_t type, std::uint32_t id, const char* body, std::size_t size) {
    Channel& c = channels_[channel];
    const auto it = c.asked.find(id);
    if (it == c.asked.end()) return;  // an answer to nothing is ignored
    const auto [node, answer] = it->second;
    c.asked.erase(it);
    Node& n = nodes_[node];
    Attrs a;
    const auto mtime_ns = [&] { return static_cast<std::int64_t>(a.mtime) * 1000000000; };
    switch (answer) {
    case Answer::Lstat:
        if (type == kAttrs && get_attrs(body, size, a)) {
            n.looked = true;
            n.type = a.type();
            n.link = n.type == kTypeLink;
            n.size = a.size;
            n.mtime_ns = mtime_ns();
        } else {
            n.failure = reason_of(type, body, size);
        }
        if (--n.waiting == 0) looked(node);
        return;
    case Answer::Realpath:
        n.inside = type == kName && is_inside(body, size);
        if (--n.waiting == 0) looked(node);
        return;
    case Answer::Stat:
        if (type == kAttrs && get_attrs(body, size, a)) {
            decide(node, a.type(), a.size, mtime_ns());
        } else {
            n.failure = reason_of(type, body, size);
            done(node);
        }
        return;
    case Answer::Opendir: {
        const char* handle = nullptr;
        std::uint32_t length = 0;
        if (type == kHandle && get_string(body, size, handle, length)) {
            n.handle.assign(handle, length);
            n.stage = Stage::Read;
            read_more(node);
        } else {
            n.failure = reason_of(type, body, size);
            done(node);
        }
        return;
    }
    case Answer::Readdir:
        --n.reads;
        if (!n.failure && !n.at_end) {
            if (type == kName) {
                if (!take_entries(n, body, size) || n.entries.size() >= kMostEntries) n.failure = reason::kReadError;
            } else if (type == kStatus && size >= 4 && get32(body) == kStatusEof) {
                n.at_end = true;
            } else {
                n.failure = reason_of(type, body, size);
            }
        }
        read_more(node);
        return;
    case Answer::Verify:
        // Swapped for a link while it was read: what was read lies outside
        // and none of it enters the plan.
        if (type == kName && is_inside(body, size)) {
            listed(node);
        } else {
            n.failure = reason::kPermissionDenied;
            done(node);
        }
        return;
    case Answer::Closed: return;
    }
}

void SftpWalk::looked(std::size_t node) {
    Node& n = nodes_[node];
    if (!n.looked) {
        if (!n.failure) n.failure = reason::kReadError;
        done(node);
        return;
    }
    // Every entry walked (a link, a source with links on its way, a folder
    // about to be opened) must stay inside the session.
    if (!n.inside) {
        n.failure = reason::kPermissionDenied;
        done(node);
        return;
    }
    if (n.link) {
        n.stage = Stage::Follow;
        ask_path(node, kStat, Answer::Stat);
        return;
    }
    decide(node, n.type, n.size, n.mtime_ns);
}

void SftpWalk::decide(std::size_t node, std::uint32_t type, std::uint64_t size, std::int64_t mtime_ns) {
    Node& n = nodes_[node];
    if (type == kTypeRegular) {
        n.what = What::File;
        n.size = size;
        n.mtime_ns = mtime_ns;
        done(node);
        return;
    }
    if (type != kTypeDirectory || (n.link && n.depth > 0) || n.depth > 64) {
        n.failure = reason::kPermissionDenied;  // devices, sockets, linked folders
        done(node);
        return;
    }
    n.what = What::Folder;
    n.stage = Stage::Open;
    ask_path(node, kOpendir, Answer::Opendir);
}

void SftpWalk::read_more(std::size_t node) {
    Node& n = nodes_[node];
    if (!n.failure && !n.at_end) {
        const unsigned reads = node == head_ ? kHeadReadsInFlight : kReadsInFlight;
        for (; n.reads < reads; ++n.reads) ask_handle(node, kReaddir, Answer::Readdir);
        return;
    }
    // Closed only once no read of it is under way: a server may give the
    // handle's name to the next folder it opens.
    if (n.reads > 0) return;
    ask_handle(node, kClose, Answer::Closed);
    if (n.failure) {
        done(node);
        return;
    }
    n.stage = Stage::Verify;
    ask_path(node, kRealpath, Answer::Verify);
}

// A name's length fits its 24 bits in Found.
static_assert(kLongestPacket < (1u << 24));

bool SftpWalk::take_entries(Node& n, const char* body, std::size_t size) {
    if (size < 4) return false;
    const std::uint32_t count = get32(body);
    const char* p = body + 4;
    std::size_t rest = size - 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* long_name = nullptr;
        std::uint32_t name_length = 0, long_length = 0;
        if (!get_string(p, rest, name, name_length)) return false;
        p += 4 + std::size_t{name_length};
        rest -= 4 + std::size_t{name_length};
        if (!get_string(p, rest, long_name, long_length)) return false;
        p += 4 + std::size_t{long_length};
        rest -= 4 + std::size_t{long_length};
        Attrs a;
        const std::size_t used = get_attrs(p, rest, a);
        if (!used) return false;
        p += used;
        rest -= used;
        // A name ends at its first NUL, as for the SSH library's own reads.
        const std::string_view entry(name, strnlen(name, name_length));
        if (entry == "." || entry == "..") continue;
        if (n.entries.size() >= kMostEntries) return true;
        n.entries.push_back(Found{static_cast<std::uint32_t>(n.names.size()), static_cast<std::uint32_t>(entry.size()),
                                  a.type() >> 12, 0, a.mtime, a.size});
        n.names.append(entry);
    }
    return true;
}

void SftpWalk::listed(std::size_t node) {
    Node& n = nodes_[node];
    std::sort(n.entries.begin(), n.entries.end(),
              [&n](const Found& a, const Found& b) { return n.name_of(a) < n.name_of(b); });
    for (Found& e : n.entries) {
        // A plain file is taken from the directory entry: no request of its own.
        if (e.type() == kTypeRegular) continue;
        std::string name(n.name_of(e));
        if (!TransferPlan::is_transferable_name(name)) continue;
        auto child = n.parts;
        child.push_back(std::move(name));
        e.child = static_cast<std::uint32_t>(new_node(n.source, std::move(child), n.depth + 1));
    }
    done(node);
}

void SftpWalk::done(std::size_t node) {
    Node& n = nodes_[node];
    n.stage = Stage::Done;
    --channels_[n.channel].folders;
    --under_way_;
}

int SftpWalk::pass() {
    for (Channel& c : channels_)
        if (!c.sftp->flush()) return -1;
    int got = 0;
    for (Channel& c : channels_) {
        const long n = c.sftp->receive();
        if (n < 0) return -1;
        if (n > 0) got = 1;
    }
    for (unsigned i = 0; i < channels_.size(); ++i)
        if (!channels_[i].sftp->packets([&](std::uint8_t type, std::uint32_t id, const char* body, std::size_t size) {
                handle(i, type, id, body, size);
            }))
            return -1;  // a packet no server sends: the connection is not to be trusted
    start_queued();
    for (Channel& c : channels_)
        if (!c.sftp->flush()) return -1;
    return got;
}

bool SftpWalk::run(const std::function<void()>& after_pass) {
    using Clock = std::chrono::steady_clock;
    auto last_answer = Clock::now();
    std::optional<Clock::time_point> stopped_at;
    while (under_way_ > 0 || !queued_.empty()) {
        int got = 0;
        {
            auto g = connection_.lock();
            if (!connection_.session() || !ssh_is_connected(connection_.session()) || connection_.cut()) return false;
            start_queued();
            got = pass();
        }
        if (got < 0) return false;
        if (after_pass && got > 0) after_pass();
        const auto now = Clock::now();
        if (got > 0) {
            last_answer = now;
            continue;
        }
        if (!stopped_at && connection_.stop_requested()) stopped_at = now;
        if (now - last_answer >= connection_.deadline() ||
            (stopped_at && now - std::max(last_answer, *stopped_at) >= SshConnection::kStopGrace)) {
            connection_.interrupt();
            return false;
        }
        if (!connection_.wait_readable(20)) return false;
    }
    return true;
}

void SftpWalk::tell_names(const Node& n, const std::string& folder, const NameSink& names) const {
    std::vector<std::string_view> told;
    told.reserve(n.entries.size());
    std::string name;
    for (const Found& e : n.entries) {
        name.assign(n.name_of(e));
        if (TransferPlan::is_transferable_name(name)) {
            told.push_back(n.name_of(e));
            continue;
        }
        // Under the name it fails with (see TransferPlan::add_untransferable).
        TransferPlan escaped;
        escaped.add_untransferable(n.source, folder, name);
        names(escaped.files.front().folder(), {escaped.files.front().leaf()});
    }
    names(folder, told);
}

bool SftpWalk::emit_leaf(Node& n, TransferPlan& plan, std::set<std::string>& linked) {
    if (n.what == What::Folder && !n.failure) return false;
    PlannedFile f;
    f.source_index = n.source;
    f.name = SafePath::join(n.parts);
    if (n.what == What::Folder) plan.folders.push_back(n.parts);
    if (n.what == What::File) {
        f.size = n.size;
        f.mtime_ns = n.mtime_ns;
        if (n.link) linked.insert(f.name);
    } else {
        f.failure = n.failure;
    }
    plan.files.push_back(std::move(f));
    return true;
}

void SftpWalk::enter(std::size_t node, TransferPlan& plan, const NameSink& names) {
    // A folder's own place, then its entries in order.
    const Node& n = nodes_[node];
    plan.folders.push_back(n.parts);
    if (n.entries.empty()) ++plan.empty_folders;
    if (names) tell_names(n, SafePath::join(n.parts), names);
    frames_.push_back(Frame{node});
}

bool SftpWalk::emit(TransferPlan& plan, std::set<std::string>& linked, const NameSink& names) {
    if (names && !told_tops_) {
        for (const std::size_t top : tops_) {
            const Node& n = nodes_[top];
            const std::string joined = SafePath::join(n.parts);
            const auto at = joined.rfind('/');
            names(at == std::string::npos ? std::string_view() : std::string_view(joined).substr(0, at),
                  {at == std::string::npos ? std::string_view(joined) : std::string_view(joined).substr(at + 1)});
        }
        told_tops_ = true;
    }
    bool appended = false;
    std::string name;
    while (top_ < tops_.size()) {
        if (frames_.empty()) {
            Node& n = nodes_[tops_[top_]];
            head_ = tops_[top_];
            if (n.stage != Stage::Done) return appended;
            appended = true;
            if (emit_leaf(n, plan, linked)) {
                ++top_;
                continue;
            }
            enter(tops_[top_], plan, names);
        }
        const std::size_t node = frames_.back().node;
        Node& n = nodes_[node];
        const std::string folder = SafePath::join(n.parts);
        bool deeper = false;
        for (std::size_t& next = frames_.back().next; next < n.entries.size(); ++next) {
            const Found& e = n.entries[next];
            name.assign(n.name_of(e));
            // A name the server may give but that cannot be written here (a
            // separator, a control character, bytes that are not UTF-8) fails
            // under its escaped name, as for a folder server.
            if (!TransferPlan::is_transferable_name(name)) {
                plan.add_untransferable(n.source, folder, name);
            } else if (e.type() == kTypeRegular) {
                PlannedFile& c = plan.files.emplace_back();
                c.source_index = n.source;
                c.name.reserve(folder.size() + 1 + name.size());
                c.name.append(folder).append("/").append(name);
                c.size = e.size;
                c.mtime_ns = e.mtime_ns();
            } else {
                Node& child = nodes_[e.child];
                head_ = e.child;
                if (child.stage != Stage::Done) return appended;
                if (!emit_leaf(child, plan, linked)) {
                    ++next;
                    enter(e.child, plan, names);
                    deeper = true;
                    break;
                }
            }
            appended = true;
        }
        if (deeper) continue;
        n.entries = {};
        n.names = {};
        frames_.pop_back();
        if (frames_.empty()) ++top_;
    }
    return appended;
}

}  // namespace proxy
