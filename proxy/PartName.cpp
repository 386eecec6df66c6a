#include "proxy/PartName.h"

#include <climits>
#include <openssl/evp.h>
#include <unistd.h>

namespace proxy {

namespace {

std::string digest_of(const std::string& name) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(name.data(), name.size(), md, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length && out.size() < PartName::kDigestLength; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0xF];
    }
    return out;
}

// The longest head of `name` of at most `limit` bytes that does not cut a
// UTF-8 character.
std::size_t whole_characters(const std::string& name, std::size_t limit) {
    if (limit >= name.size()) return name.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return end;
}

}  // namespace

std::string PartName::of(const std::string& prefix, const std::string& name, std::size_t name_max) {
    if (prefix.size() + name.size() <= name_max) return prefix + name;
    const std::string tail = "~" + digest_of(name);
    const std::string& lead = prefix.size() + tail.size() < name_max ? prefix : std::string(".part.");
    const std::size_t room = name_max > lead.size() + tail.size() ? name_max - lead.size() - tail.size() : 0;
    return lead + name.substr(0, whole_characters(name, room)) + tail;
}

std::string PartName::in_folder(int dir_fd, const std::string& prefix, const std::string& name) {
    // Every file system takes names of _POSIX_NAME_MAX bytes.
    if (prefix.size() + name.size() <= _POSIX_NAME_MAX) return prefix + name;
    return of(prefix, name, name_max(dir_fd));
}

std::size_t PartName::name_max(int dir_fd) {
    const long limit = fpathconf(dir_fd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

}  // namespace proxy
