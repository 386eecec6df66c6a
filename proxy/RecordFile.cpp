#include "proxy/RecordFile.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace proxy {

namespace {
const char* const kMagic = "zrp-record 1";

// Names may hold any byte but '/' and NUL: keep the record one line per file.
std::string encode(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c <= 0x20 || c == '%' || c >= 0x7F) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

RecordFile::RecordFile(int dir_fd, std::string dir_path, std::string name)
    : dir_fd_(dir_fd), dir_path_(std::move(dir_path)), name_(std::move(name)) {}

std::string RecordFile::new_name(std::uint16_t op_id) {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    return "transfer-" + std::to_string(now) + "-" + std::to_string(getpid()) + "-" + std::to_string(op_id) + "-" +
           std::to_string(counter++) + ".rec";
}

bool RecordFile::load() {
    std::string text;
    if (!read_small_file_at(dir_fd_, name_.c_str(), text, 64u << 20)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return false;
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string state, name;
        Entry e;
        if (!(f >> state >> e.size >> e.mtime_ns >> e.offset >> name)) continue;
        if (state != "done" && state != "part") continue;
        e.complete = state == "done";
        try {
            entries_[decode(name)] = e;
        } catch (...) {
            continue;
        }
    }
    return true;
}

bool RecordFile::save() const {
    std::string text = std::string(kMagic) + "\n";
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& [name, e] : entries_)
            text += std::string(e.complete ? "done " : "part ") + std::to_string(e.size) + " " +
                    std::to_string(e.mtime_ns) + " " + std::to_string(e.offset) + " " + encode(name) + "\n";
    }
    std::string tmp = "." + name_ + ".tmp";
    int fd = openat(dir_fd_, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fdatasync(fd) == 0 && ok;
    close(fd);
    if (!ok || renameat(dir_fd_, tmp.c_str(), dir_fd_, name_.c_str()) != 0) {
        unlinkat(dir_fd_, tmp.c_str(), 0);
        return false;
    }
    return true;
}

const RecordFile::Entry* RecordFile::find(const std::string& file) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(file);
    return it == entries_.end() ? nullptr : &it->second;
}

void RecordFile::set(const std::string& file, const Entry& entry) {
    std::lock_guard<std::mutex> g(lock_);
    entries_[file] = entry;
}

}  // namespace proxy
