// A small SFTP version 3 server for the tests, started by sshd as its sftp
// subsystem, that serves this machine's files as OpenSSH's would, except
// for the one misbehaviour its argument names:
//   short=N        every read is answered with at most N bytes
//   lying-sizes    regular files are said to be 1 MiB longer than they are
//   names          directories also hold names a server must not give
//                  ("a/b", "..", a NUL inside, control characters, a
//                  duplicate) and owners and groups with escapes
//   garbage-attrs  attributes of files that end in the middle
//   wrong-ids      read replies carry an id nobody asked for
//   oversized      read replies carry more bytes than asked for
//   endless-dir    a directory read never ends
//   stall=T:K      from the (K+1)th request of type T on, nothing is answered
//   half-read=K    the (K+1)th read is answered with the first half of its
//                  reply, then nothing more is answered
//   swap=NAME:TO   a folder named NAME is swapped for a link to TO right
//                  after its lstat is answered (once)
//   swap-listed=NAME:TO  the same, right after its directory read has
//                  answered its end
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Values of 100 and up, and kVersion, are the replies sent here; the rest are the requests
// handle() switches on, apart from kInit, which main() answers itself.
enum : std::uint8_t {
    kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kLstat = 7, kFstat = 8, kOpendir = 11,
    kReaddir = 12, kRealpath = 16, kStat = 17, kReadlink = 19,
    kStatus = 101, kHandle = 102, kData = 103, kName = 104, kAttrs = 105,
};
enum : std::uint32_t { kOk = 0, kEof = 1, kNoSuchFile = 2, kFailure = 4, kUnsupported = 8 };

// The argument split at its "=" by main(). Nothing changes either one afterwards, and the
// misbehaviours are chosen by comparing mode with a name.
std::string mode, arg;
unsigned stall_type = 0, stall_skip = 0;
// Nothing sets this back to false. Requests are still read and carried out after it is set, but
// reply() drops every answer.
bool stalled = false;
// Requests counted by type. Stall mode counts the type it watches and half-read counts the reads
// that returned data; as only one mode is active, the two never mix.
std::map<unsigned, unsigned> seen;

// A pipe may hand over fewer bytes than asked for, hence the loop. False means the input ended or
// failed, even when part of the block had already arrived.
bool read_all(void* p, std::size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = read(0, c, n);
        if (r <= 0) return false;
        c += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The highest byte goes first, as the protocol wants: 0x00000102 becomes 00 00 01 02.
void put32(std::string& o, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) o += static_cast<char>(v >> s);
}
void put64(std::string& o, std::uint64_t v) {
    put32(o, static_cast<std::uint32_t>(v >> 32));
    put32(o, static_cast<std::uint32_t>(v));
}
// The length comes from size() and not from a terminator, so a name with a NUL inside goes out
// whole.
void put_string(std::string& o, const std::string& s) {
    put32(o, static_cast<std::uint32_t>(s.size()));
    o += s;
}

// The length field counts the type byte and the four id bytes besides the body, hence the 5, but
// not itself. An empty body is announced as 5 and takes 9 bytes in all.
void reply(std::uint8_t type, std::uint32_t id, const std::string& body, bool half = false) {
    if (stalled) return;
    std::string out;
    put32(out, static_cast<std::uint32_t>(body.size() + 5));
    out += static_cast<char>(type);
    put32(out, id);
    out += body;
    if (half) {
        // The length field was written before the cut and still promises the full reply. With 100
        // bytes of data the packet is 113 bytes long, and 56 of them are sent. Setting stalled
        // here doesn't hold back this half, since it was tested at the top.
        out.resize(out.size() / 2);
        stalled = true;
    }
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t w = write(1, out.data() + done, out.size() - done);
        if (w <= 0) std::exit(0);
        done += static_cast<std::size_t>(w);
    }
}

void status(std::uint32_t id, std::uint32_t code) {
    std::string b;
    put32(b, code);
    put_string(b, code == kOk ? "ok" : "no");
    put_string(b, "");
    reply(kStatus, id, b);
}

// Builds the attribute block for single replies and for directory entries alike, so a mode that
// bends it shows in both.
std::string attrs(const struct stat& st) {
    std::string b;
    // Only regular files are spoiled; folders keep proper attributes, so a client can still walk
    // the tree to reach the files.
    if (mode == "garbage-attrs" && S_ISREG(st.st_mode)) {
        put32(b, 0xFFFFFFFFu);  // every field, then the body ends
        put32(b, 7);
        return b;
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // Only the announced size grows: reads go to the real file, so a 10 byte file is announced as
    // 1048586 bytes and still ends after 10.
    if (mode == "lying-sizes" && S_ISREG(st.st_mode)) size += 1 << 20;
    // The four bits announce size, owner and group, mode, and times. The fields below must stay in
    // that order and match the bits, or the reader loses its place in the packet.
    put32(b, 0x1 | 0x2 | 0x4 | 0x8);
    put64(b, size);
    put32(b, st.st_uid);
    put32(b, st.st_gid);
    put32(b, st.st_mode);
    put32(b, static_cast<std::uint32_t>(st.st_atime));
    put32(b, static_cast<std::uint32_t>(st.st_mtime));
    return b;
}

// Mode bits, link count and date are fixed text, and everything but a folder is shown with "-",
// links included. The true type is in the attributes.
std::string long_name(const std::string& name, const struct stat& st) {
    const std::string owner = mode == "names" ? "ev\x1b]0;il\xc2\x9b" : "owner";
    const std::string group = mode == "names" ? "gr\x07oup\xed\xa0\x80" : "group";
    return std::string(S_ISDIR(st.st_mode) ? "d" : "-") + "rw-r--r--    1 " + owner + " " + group + " " +
           std::to_string(st.st_size) + " Jan  1 00:00 " + name;
}

// An open directory: all names are taken at opendir, next is the index of the first one not yet
// sent, and endless numbers the invented ones.
struct Dir {
    std::string path;
    std::vector<std::string> names;
    std::size_t next = 0;
    unsigned long endless = 0;
};
std::map<std::string, Dir> dirs;
std::map<std::string, int> files;
// One counter serves both maps, so handles look like "d0", "f1", "d2", and a closed handle's text
// is not given out again soon.
unsigned handles = 0;

// Moves at past the string. With fewer than four bytes left it returns an empty string and leaves
// at alone. A length beyond the packet yields what is there, but at still moves by the full claim,
// so later fields read as empty or 0.
std::string get_string(const std::string& p, std::size_t& at) {
    if (p.size() < at + 4) return {};
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(p[at + i]);
    at += 4;
    std::string s = p.substr(at, n);
    at += n;
    return s;
}

std::uint64_t get_n(const std::string& p, std::size_t& at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes && at < p.size(); ++i) v = (v << 8) | static_cast<unsigned char>(p[at++]);
    return v;
}

// The folder goes aside (its files stay) and a link to the target takes its place.
void swap_folder(const std::string& path) {
    static bool swapped = false;
    const auto colon = arg.find(':');
    const std::string name = arg.substr(0, colon), to = colon == std::string::npos ? "" : arg.substr(colon + 1);
    // The name must be the whole last component: with NAME "sub", "/t/sub" matches but "/t/mysub"
    // doesn't. The size test comes first because the index of the "/" would otherwise fall before
    // the start.
    if (swapped || path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0 ||
        path[path.size() - name.size() - 1] != '/')
        return;
    // The rename has to come first to free the path for the link. If either step fails, swapped
    // stays false and the next match tries again.
    swapped = rename(path.c_str(), (path + ".aside").c_str()) == 0 && symlink(to.c_str(), path.c_str()) == 0;
}

void name_entries(std::uint32_t id, Dir& d) {
    std::string b, entries;
    std::uint32_t count = 0;
    // At most 64 names go into one reply; d.next carries on from there at the next call.
    for (; count < 64; ++count) {
        std::string name;
        // The real names are sent first. After them every pass invents one, so count can't be 0
        // and the end is never answered.
        if (mode == "endless-dir" && d.next >= d.names.size()) {
            name = "endless-" + std::to_string(d.endless++);
        } else if (d.next < d.names.size()) {
            name = d.names[d.next++];
        } else {
            break;
        }
        struct stat st{};
        // A slash would lead to some other path and a NUL would cut the C string short, so for
        // such names the folder itself is looked up instead.
        const std::string real = name.find('/') == std::string::npos && name.find('\0') == std::string::npos
                                     ? d.path + "/" + name : d.path;
        // Invented names don't exist on disk; they pass as empty regular files because st starts
        // out zeroed.
        if (lstat(real.c_str(), &st) != 0) st.st_mode = S_IFREG | 0644;
        put_string(entries, name);
        put_string(entries, long_name(name, st));
        entries += attrs(st);
    }
    if (count == 0) {
        // The end is answered before the swap, so the client already holds the full listing when
        // the folder changes under it.
        status(id, kEof);
        if (mode == "swap-listed") swap_folder(d.path);
        return;
    }
    put32(b, count);
    reply(kName, id, b + entries);
}

void handle(std::uint8_t type, std::uint32_t id, const std::string& p) {
    // With stall=5:2 the counter reads 0, 1, 2 on the first three reads, so two are answered and
    // the third sets the flag. The request still runs below; only its reply is lost.
    if (type == stall_type && seen[type]++ >= stall_skip) stalled = true;
    std::size_t at = 0;
    switch (type) {
    case kRealpath: {
        const std::string path = get_string(p, at);
        char real[PATH_MAX];
        if (!realpath(path.empty() ? "." : path.c_str(), real)) return status(id, kNoSuchFile);
        std::string b;
        put32(b, 1);
        put_string(b, real);
        put_string(b, real);
        put32(b, 0);
        return reply(kName, id, b);
    }
    case kLstat:
    case kStat: {
        struct stat st;
        const std::string path = get_string(p, at);
        if ((type == kLstat ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) != 0) return status(id, kNoSuchFile);
        // Answered first, so that the client has been told of a real folder before a link replaces
        // it.
        reply(kAttrs, id, attrs(st));
        if (mode == "swap" && type == kLstat && S_ISDIR(st.st_mode)) swap_folder(path);
        return;
    }
    case kReadlink: {
        char target[PATH_MAX];
        const ssize_t n = readlink(get_string(p, at).c_str(), target, sizeof target);
        if (n < 0) return status(id, kNoSuchFile);
        std::string b;
        put32(b, 1);
        // readlink() adds no terminator, so the length must come from n.
        put_string(b, std::string(target, static_cast<std::size_t>(n)));
        put_string(b, "");
        put32(b, 0);
        return reply(kName, id, b);
    }
    case kOpendir: {
        Dir d;
        d.path = get_string(p, at);
        DIR* dir = opendir(d.path.c_str());
        if (!dir) return status(id, kNoSuchFile);
        while (dirent* e = readdir(dir)) d.names.push_back(e->d_name);
        // The listing is a snapshot from here on: files made or removed later don't change the
        // names sent.
        closedir(dir);
        if (mode == "names") {
            for (const char* n : {"a/b", "..", "ctl\x1b[31m", "c1\xc2\x85"}) d.names.push_back(n);
            // The length 10 is given because a plain conversion would stop at the NUL: 3 letters,
            // the NUL, 6 letters.
            d.names.push_back(std::string("nul\0inside", 10));
            if (d.names.size() > 2) d.names.push_back(d.names[2]);  // a duplicate
        }
        const std::string h = "d" + std::to_string(handles++);
        dirs[h] = std::move(d);
        std::string b;
        put_string(b, h);
        return reply(kHandle, id, b);
    }
    case kReaddir: {
        auto it = dirs.find(get_string(p, at));
        if (it == dirs.end()) return status(id, kFailure);
        return name_entries(id, it->second);
    }
    case kOpen: {
        // The flags the client sent aren't looked at; files are opened for reading only. The
        // descriptor belongs to the files map until kClose.
        const int fd = open(get_string(p, at).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return status(id, kNoSuchFile);
        const std::string h = "f" + std::to_string(handles++);
        files[h] = fd;
        std::string b;
        put_string(b, h);
        return reply(kHandle, id, b);
    }
    case kFstat: {
        auto it = files.find(get_string(p, at));
        struct stat st;
        if (it == files.end() || fstat(it->second, &st) != 0) return status(id, kFailure);
        return reply(kAttrs, id, attrs(st));
    }
    case kRead: {
        auto it = files.find(get_string(p, at));
        // Each get call moves at, so handle, offset and length must be read in this order, even
        // when the handle turns out to be unknown.
        const std::uint64_t offset = get_n(p, at, 8);
        std::uint32_t length = static_cast<std::uint32_t>(get_n(p, at, 4));
        if (it == files.end()) return status(id, kFailure);
        if (mode == "short") length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(std::atoi(arg.c_str())));
        std::string data(length, '\0');
        const ssize_t n = pread(it->second, data.data(), length, static_cast<off_t>(offset));
        if (n <= 0) return status(id, n == 0 ? kEof : kFailure);
        data.resize(static_cast<std::size_t>(n));
        if (mode == "oversized") data.append(4096, 'X');
        std::string b;
        put_string(b, data);
        // Reads that hit the end returned above and aren't counted. The increment comes after the
        // comparison, so half-read=0 cuts the very first data reply.
        const bool half = mode == "half-read" && seen[kRead]++ == static_cast<unsigned>(std::atoi(arg.c_str()));
        // Flipping one bit gives an id that always differs from the one asked for. End and failure
        // answers keep the right id.
        return reply(kData, mode == "wrong-ids" ? id ^ 0x40000000u : id, b, half);
    }
    case kClose: {
        const std::string h = get_string(p, at);
        if (auto it = files.find(h); it != files.end()) {
            close(it->second);
            files.erase(it);
        }
        dirs.erase(h);
        // Closing is answered with success even for a handle found in neither map.
        return status(id, kOk);
    }
    default: return status(id, kUnsupported);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const auto eq = what.find('=');
    mode = what.substr(0, eq);
    arg = eq == std::string::npos ? "" : what.substr(eq + 1);
    if (mode == "stall") {
        stall_type = static_cast<unsigned>(std::atoi(arg.c_str()));
        // atoi() stops at the colon, so "5:2" gives type 5 and skip 2. Without a colon the first
        // request of that type already stalls.
        const auto colon = arg.find(':');
        stall_skip = colon == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(arg.c_str() + colon + 1));
    }
    for (;;) {
        std::uint32_t length_be;
        if (!read_all(&length_be, 4)) return 0;
        const std::uint32_t length = __builtin_bswap32(length_be);
        // Keeps packet[0] valid and bounds the buffer at 1 MiB.
        if (length == 0 || length > (1u << 20)) return 1;
        std::string packet(length, '\0');
        if (!read_all(packet.data(), length)) return 0;
        const auto type = static_cast<std::uint8_t>(packet[0]);
        // The opening packet carries no request id, so it is answered here, before an id is read,
        // and not through reply(), which would add one.
        if (type == kInit) {
            std::string b;
            put32(b, 3);
            std::string out;
            put32(out, 5);
            out += static_cast<char>(kVersion);
            out += b;
            if (write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return 0;
            continue;
        }
        // The type byte and the id need 5 bytes; below that, substr(5) would throw.
        if (length < 5) return 1;
        std::size_t at = 1;
        const auto id = static_cast<std::uint32_t>(get_n(packet, at, 4));
        handle(type, id, packet.substr(5));
    }
}
