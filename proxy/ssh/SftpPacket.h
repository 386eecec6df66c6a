// The few pieces of SFTP version 3 that our own channels (SftpChannel)
// speak: packet types, status codes, big-endian fields and attributes.
// Every reader takes the bytes a server sent and never reads past them.
#pragma once

#include "proxy/ProxyReasons.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace proxy::sftp {

constexpr std::uint8_t kInit = 1, kVersion = 2, kOpen = 3, kClose = 4, kRead = 5, kLstat = 7, kFstat = 8,
                       kOpendir = 11, kReaddir = 12, kRealpath = 16, kStat = 17, kStatus = 101, kHandle = 102,
                       kData = 103, kName = 104, kAttrs = 105;
constexpr std::uint32_t kAttrSize = 0x1, kAttrUidGid = 0x2, kAttrPermissions = 0x4, kAttrTimes = 0x8,
                        kAttrExtended = 0x80000000u;
constexpr std::uint32_t kTypeMask = 0170000, kTypeRegular = 0100000, kTypeDirectory = 0040000,
                        kTypeLink = 0120000;
constexpr std::uint32_t kStatusEof = 1, kStatusNoSuchFile = 2, kStatusPermissionDenied = 3;
// The longest packet taken from a server: a read reply of 256 KiB and its header.
constexpr std::uint32_t kLongestPacket = 256 * 1024 + 1024;

inline void put32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.append(b, 4);
}

inline void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v >> 32));
    put32(out, static_cast<std::uint32_t>(v));
}

inline void put_string(std::string& out, const std::string& s) {
    put32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

inline std::uint32_t get32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

// A length-prefixed string at the start of [p, p + size); false when it does not fit.
inline bool get_string(const char* p, std::size_t size, const char*& data, std::uint32_t& length) {
    if (size < 4) return false;
    length = get32(p);
    if (length > size - 4) return false;
    data = p + 4;
    return true;
}

// The parts of the attributes the proxy looks at.
struct Attrs {
    std::uint32_t flags = 0, permissions = 0, mtime = 0;
    std::uint64_t size = 0;
    // The file type from the permissions; 0 when the server gave none.
    std::uint32_t type() const { return flags & kAttrPermissions ? permissions & kTypeMask : 0; }
};

// Attributes at the start of [p, p + size), their extensions skipped; the
// bytes they take, or 0 when they do not fit.
inline std::size_t get_attrs(const char* p, std::size_t size, Attrs& a) {
    const std::size_t whole = size;
    auto take32 = [&](std::uint32_t& v) {
        if (size < 4) return false;
        v = get32(p);
        p += 4;
        size -= 4;
        return true;
    };
    auto skip_string = [&] {
        const char* data = nullptr;
        std::uint32_t length = 0;
        if (!get_string(p, size, data, length)) return false;
        p += 4 + std::size_t{length};
        size -= 4 + std::size_t{length};
        return true;
    };
    if (!take32(a.flags)) return 0;
    std::uint32_t hi = 0, lo = 0, skip = 0;
    if ((a.flags & kAttrSize) && !(take32(hi) && take32(lo))) return 0;
    a.size = (std::uint64_t{hi} << 32) | lo;
    if ((a.flags & kAttrUidGid) && !(take32(skip) && take32(skip))) return 0;
    if ((a.flags & kAttrPermissions) && !take32(a.permissions)) return 0;
    if ((a.flags & kAttrTimes) && !(take32(skip) && take32(a.mtime))) return 0;
    if (a.flags & kAttrExtended) {
        std::uint32_t count = 0;
        if (!take32(count)) return 0;
        for (std::uint32_t i = 0; i < count; ++i)
            if (!skip_string() || !skip_string()) return 0;
    }
    return whole - size;
}

// The reason a file fails with when the server answered with `code`.
inline std::uint16_t reason_of_status(std::uint32_t code) {
    switch (code) {
    case kStatusEof: return reason::kReadError;  // shorter than the plan said
    case kStatusNoSuchFile: return reason::kFileNotFound;
    case kStatusPermissionDenied: return reason::kPermissionDenied;
    default: return reason::kReadError;
    }
}

// The reason of a STATUS answer `body`, or kReadError for an answer of
// another type where a STATUS would do.
inline std::uint16_t reason_of(std::uint8_t type, const char* body, std::size_t size) {
    return type == kStatus && size >= 4 ? reason_of_status(get32(body)) : reason::kReadError;
}

// `real` is `root` or lies below it.
inline bool at_or_below(const std::string& real, const std::string& root) {
    return real == root ||
           (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

}  // namespace proxy::sftp
