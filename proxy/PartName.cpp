/*
 * Chooses the temporary name of a file so that it clashes with no name the transfer writes. Those
 * names are held as sorted hashes, taken from the plan at construction or folder by folder through
 * add(), and taken() looks in both. for_file() tries the plain form first, then salted digest
 * forms until one is free.
 */
#include "proxy/PartName.h"

#include "proxy/SafePath.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <openssl/evp.h>
#include <unistd.h>

namespace proxy {

namespace {

// Sixteen hex digits, that is the first 8 bytes of the SHA-256.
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
    // name[end] is the first byte dropped; while it continues a character, the cut moves back. For
    // the bytes 61 C3 A9 and limit 2, A9 moves it to 1, C3 stops it, and only 61 is kept.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return end;
}

std::string folder_of(const std::vector<std::string>& parts) {
    return parts.size() < 2 ? std::string() : SafePath::join({parts.begin(), parts.end() - 1});
}

}  // namespace

PartName::PartName(const TransferPlan& plan, std::string prefix) : prefix_(std::move(prefix)) {
    names_.reserve(plan.files.size() + plan.folders.size());
    // A file's own folder and name come from its name: the plan of a large
    // folder leaves the parts of its files out.
    for (const auto& f : plan.files) names_.push_back(key(f.folder(), f.leaf()));
    for (const auto& parts : plan.folders)
        if (!parts.empty()) names_.push_back(key(folder_of(parts), parts.back()));
    std::sort(names_.begin(), names_.end());
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

PartName::PartName(std::string prefix) : prefix_(std::move(prefix)) {}

void PartName::add(std::string_view folder, const std::vector<std::string_view>& names) {
    std::vector<std::uint64_t> keys;
    keys.reserve(names.size());
    // Hashing is done before the lock is taken, so other threads wait only for the insert and the
    // sort.
    for (std::string_view name : names) keys.push_back(std::hash<std::string_view>{}(name));
    std::lock_guard<std::mutex> g(added_lock_);
    std::vector<std::uint64_t>& held = added_[std::string(folder)];
    held.insert(held.end(), keys.begin(), keys.end());
    // taken() does a binary search, so the list has to be sorted again after each insert;
    // duplicates do no harm.
    std::sort(held.begin(), held.end());
}

std::uint64_t PartName::key(std::string_view folder, std::string_view name) {
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    // The NUL keeps folder "a" with name "bc" apart from folder "ab" with name "c".
    joined.append(folder).append(1, '\0').append(name);
    return std::hash<std::string>{}(joined);
}

bool PartName::taken(const std::string& folder, const std::string& name) const {
    // names_ is written only by the constructors and needs no lock; added_ can grow meanwhile.
    if (std::binary_search(names_.begin(), names_.end(), key(folder, name))) return true;
    std::lock_guard<std::mutex> g(added_lock_);
    const auto it = added_.find(folder);
    return it != added_.end() &&
           std::binary_search(it->second.begin(), it->second.end(), std::hash<std::string_view>{}(name));
}

std::string PartName::for_file(int dir_fd, const PlannedFile& file) const {
    const std::string leaf(file.leaf());
    const std::string folder(file.folder());
    const std::string plain = in_folder(dir_fd, prefix_, leaf);
    const bool is_plain = plain == prefix_ + leaf;
    // A digest form must not be the plain partial name of another final name
    // either, or two files would share it.
    auto free_name = [&](const std::string& candidate, bool plain_form) {
        // min() keeps substr() from throwing when the candidate is shorter than the prefix.
        return !taken(folder, candidate) &&
               (plain_form || !taken(folder, candidate.substr(std::min(prefix_.size(), candidate.size()))));
    };
    if (free_name(plain, is_plain)) return plain;
    const std::size_t limit = name_max(dir_fd);
    // Each salt gives another digest: with ".part.a" taken for "a", salt 1 yields ".part.a~" and
    // 16 digits.
    for (unsigned salt = 1;; ++salt) {
        std::string candidate = hashed(prefix_, leaf, std::to_string(salt), limit);
        if (free_name(candidate, false)) return candidate;
    }
}

std::string PartName::hashed(const std::string& prefix, const std::string& name, const std::string& salt,
                             std::size_t name_max) {
    const std::string tail = "~" + digest_of(salt.empty() ? name : name + '\0' + salt);
    const std::string& lead = prefix.size() + tail.size() < name_max ? prefix : std::string(".part.");
    // With limit 255, ".part." (6 bytes) and the 17-byte tail leave 232 for the name; a limit too
    // small for both leaves 0.
    const std::size_t room = name_max > lead.size() + tail.size() ? name_max - lead.size() - tail.size() : 0;
    return lead + name.substr(0, whole_characters(name, room)) + tail;
}

std::string PartName::of(const std::string& prefix, const std::string& name, std::size_t name_max) {
    if (prefix.size() + name.size() <= name_max) return prefix + name;
    return hashed(prefix, name, {}, name_max);
}

std::string PartName::in_folder(int dir_fd, const std::string& prefix, const std::string& name) {
    // Every file system takes names of _POSIX_NAME_MAX bytes.
    if (prefix.size() + name.size() <= _POSIX_NAME_MAX) return prefix + name;
    // _POSIX_NAME_MAX is 14: ".part.photo.jpg" has 15 bytes and so needs the folder's own limit.
    return of(prefix, name, name_max(dir_fd));
}

std::size_t PartName::name_max(int dir_fd) {
    const long limit = fpathconf(dir_fd, _PC_NAME_MAX);
    // fpathconf() gives -1 both on failure and when there is no limit.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

}  // namespace proxy
