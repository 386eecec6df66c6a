#include "proxy/RecordFile.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

namespace proxy {

namespace {
const char* const kMagic = "zrp-record 1";
// Appended lines: "+ <checksum> " and the line as a whole record writes it.
const char* const kAppended = "+ ";

std::string checksum(const std::string& text) {
    // FNV-1a: enough to tell a torn or half-written line from a whole one.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return buf;
}

bool plain(unsigned char c) { return c > 0x20 && c != '%' && c < 0x7F; }

// Names may hold any byte but '/' and NUL: keep the record one line per file.
void encode_into(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (plain(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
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

RecordFile::~RecordFile() {
    if (journal_fd_ >= 0) close(journal_fd_);
}

namespace {
void append_number(std::string& out, std::uint64_t v, bool negative = false) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (negative) out += '-';
    out.append(buf, r.ptr);
    out += ' ';
}

// One line of the record, without its line feed, appended to `out`.
void append_line(std::string& out, const std::string& name, const RecordFile::Entry& e) {
    out += e.complete ? "done " : "part ";
    append_number(out, e.size);
    const bool negative = e.mtime_ns < 0;
    append_number(out, negative ? 0 - static_cast<std::uint64_t>(e.mtime_ns) : static_cast<std::uint64_t>(e.mtime_ns),
                  negative);
    append_number(out, e.offset);
    encode_into(out, name);
}
}  // namespace

std::string RecordFile::new_name(std::uint16_t op_id) {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    return "transfer-" + std::to_string(now) + "-" + std::to_string(getpid()) + "-" + std::to_string(op_id) + "-" +
           std::to_string(counter++) + ".rec";
}

bool RecordFile::load() {
    std::string text;
    if (!read_small_file_at(dir_fd_, name_.c_str(), text, 1u << 30)) return false;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return false;
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
    while (std::getline(in, line)) {
        if (in.eof()) break;  // no line feed: cut off while written
        if (line.compare(0, 2, kAppended) == 0) {
            // An appended line counts only whole; a bad one ends the record there.
            if (line.size() < 11 || line[10] != ' ' || checksum(line.substr(11)) != line.substr(2, 8)) break;
            line = line.substr(11);
        }
        std::istringstream f(line);
        std::string state, name;
        Entry e;
        if (!(f >> state >> e.size >> e.mtime_ns >> e.offset >> name)) continue;
        if (state != "done" && state != "part") continue;
        e.complete = state == "done";
        try {
            entries_[decode(name)] = Held{e, true};
        } catch (...) {
            continue;
        }
    }
    return true;
}

template <class Names>
void RecordFile::forget_written(const Names& names) {
    for (const auto& name : names) {
        auto it = entries_.find(name);
        // Set again since its line was made: that line is still to come.
        if (it == entries_.end() || it->second.loaded || !it->second.entry.complete || changed_.count(name)) continue;
        entries_.erase(it);
        forgotten_ = true;
    }
}

bool RecordFile::save() {
    std::unique_lock<std::mutex> l(lock_);
    if (!forgotten_) return write_whole(l);
    l.unlock();
    return append();
}

bool RecordFile::write_whole(std::unique_lock<std::mutex>& held) {
    std::string text = std::string(kMagic) + "\n";
    std::vector<std::string> written;
    for (const auto& [name, h] : entries_) {
        append_line(text, name, h.entry);
        text += '\n';
        if (h.entry.complete && !h.loaded) written.push_back(name);
    }
    changed_.clear();
    // The disk is waited for without the lock: writers keep setting entries.
    held.unlock();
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
    // Appending goes on in the new file.
    if (journal_fd_ >= 0) close(journal_fd_);
    journal_fd_ = -1;
    whole_bytes_ = text.size();
    appended_bytes_ = 0;
    held.lock();
    forget_written(written);
    return true;
}

bool RecordFile::append() {
    std::unique_lock<std::mutex> l(lock_);
    if (journal_fd_ < 0) {
        journal_fd_ = openat(dir_fd_, name_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (journal_fd_ < 0) return write_whole(l);
    }
    std::string text, line;
    std::vector<std::string> written;
    for (const auto& name : changed_) {
        auto it = entries_.find(name);
        if (it == entries_.end()) continue;
        line.clear();
        append_line(line, name, it->second.entry);
        text += kAppended;
        text += checksum(line);
        text += ' ';
        text += line;
        text += '\n';
        written.push_back(name);
    }
    if (text.empty()) return true;
    // Appended lines of a long transfer are folded into a whole record now
    // and then, while the record still holds every entry.
    if (!forgotten_ && appended_bytes_ + text.size() > 4 * whole_bytes_ + (1u << 20)) return write_whole(l);
    changed_.clear();
    l.unlock();
    bool ok = write(journal_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = fdatasync(journal_fd_) == 0 && ok;
    appended_bytes_ += text.size();
    l.lock();
    if (!ok) {
        // A short write leaves a torn line, which ends what is read back:
        // start over whole while that is still possible.
        for (auto& name : written) changed_.insert(std::move(name));
        return !forgotten_ && write_whole(l);
    }
    forget_written(written);
    return true;
}

const RecordFile::Entry* RecordFile::find(const std::string& file) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(file);
    return it == entries_.end() ? nullptr : &it->second.entry;
}

void RecordFile::set(const std::string& file, const Entry& entry) {
    std::lock_guard<std::mutex> g(lock_);
    entries_[file].entry = entry;
    changed_.insert(file);
}

}  // namespace proxy
