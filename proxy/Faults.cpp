/*
 * Keeps a list of test faults read from a small file and hands each out once. load() fills the
 * list, and the take functions look for the first matching line, drop it from memory and rewrite
 * the file without it; threshold() only looks. One lock covers the list and the rewrite, so two
 * threads cannot take the same line.
 */
#include "proxy/Faults.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace proxy {

namespace {
std::optional<std::uint64_t> number_after(const std::string& line, const std::string& prefix) {
    if (line.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const char* s = line.c_str() + prefix.size();
    char* end = nullptr;
    // Base 0 reads "16" and "0x10" alike as 16, and "010" as 8. Text after the digits is ignored,
    // but a line without digits gives nothing.
    unsigned long long v = std::strtoull(s, &end, 0);
    if (end == s) return std::nullopt;
    return v;
}
}  // namespace

Faults::~Faults() {
    if (root_fd_ >= 0) close(root_fd_);
}

void Faults::load(int root_fd) {
    std::lock_guard<std::mutex> g(lock_);
    if (root_fd_ >= 0) close(root_fd_);
    // The duplicate lets later rewrites work even after the caller has closed its own descriptor.
    root_fd_ = fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
    lines_.clear();
    std::string text;
    if (!read_small_file_at(root_fd, "faults", text)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines_.push_back(line);
    }
}

// Returns true even when the file cannot be rewritten, because the fault has been taken from
// memory and counts as met. The index must be within lines_.
bool Faults::remove_line(std::size_t index) {
    std::string removed = lines_[index];
    lines_.erase(lines_.begin() + static_cast<long>(index));
    // Re-read the file so that lines added meanwhile are kept; drop one copy.
    std::string text, kept;
    bool dropped = false;
    if (read_small_file_at(root_fd_, "faults", text)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::string bare = line;
            while (!bare.empty() && (bare.back() == '\r' || bare.back() == ' ')) bare.pop_back();
            // Only the first equal line goes: of two "busy" lines one stays for the next time.
            if (!dropped && bare == removed) { dropped = true; continue; }
            kept += line + "\n";
        }
    }
    // Written in the same folder and renamed over the old file, so a reader sees either the old
    // list or the new one.
    std::string tmp = ".faults." + std::to_string(getpid());
    int fd = openat(root_fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return true;
    bool ok = write(fd, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size());
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok || renameat(root_fd_, tmp.c_str(), root_fd_, "faults") != 0) unlinkat(root_fd_, tmp.c_str(), 0);
    return true;
}

std::optional<std::uint64_t> Faults::threshold(const std::string& kind) const {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& l : lines_)
        if (auto v = number_after(l, kind + "=")) return v;
    return std::nullopt;
}

bool Faults::take_threshold(const std::string& kind, std::uint64_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        auto v = number_after(lines_[i], kind + "=");
        // Lines not yet reached are passed over: with thresholds 200 and 100 and 150 bytes, the
        // second line is taken.
        if (v && bytes >= *v) return remove_line(i);
    }
    return false;
}

std::optional<std::uint16_t> Faults::take_fail(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& l = lines_[i];
        if (l.compare(0, 5, "fail=") != 0) continue;
        // The last colon splits the line, so the name may hold colons itself: "fail=a:b:5" means
        // file "a:b" with reason 5.
        auto colon = l.rfind(':');
        if (colon == std::string::npos || l.substr(5, colon - 5) != name) continue;
        // Read before remove_line, since l refers to an element that the removal erases.
        auto reason = number_after(l.substr(colon + 1), "");
        if (!reason) continue;
        remove_line(i);
        return static_cast<std::uint16_t>(*reason);
    }
    return std::nullopt;
}

std::optional<unsigned> Faults::take_stall() {
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (auto v = number_after(lines_[i], "stall=")) {
            remove_line(i);
            // Capped at 600000 milliseconds, which is ten minutes.
            return static_cast<unsigned>(std::min<std::uint64_t>(*v, 600000));
        }
    }
    return std::nullopt;
}

bool Faults::take(const std::string& flag) {
    std::lock_guard<std::mutex> g(lock_);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i] == flag) return remove_line(i);
    return false;
}

}  // namespace proxy
