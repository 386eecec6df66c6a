/*
 * Turns INI text into a map of sections, each a map of keys to values, and answers lookups from
 * it. Both loaders read through read_small_file_at and hand the text to parse, so a file that
 * cannot be read gives the same result as an empty one. A lookup of an absent section or key
 * yields the caller's fallback.
 */
#include "proxy/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

namespace proxy {

namespace {
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A value without the comment that follows it: ';' or '#' after a blank
// starts one, as in "user=downloads   ; login name". Elsewhere both are
// part of the value ("key=a;b").
std::string without_comment(const std::string& value) {
    // Starts at 1 because a mark needs a blank before it. parse passes the value untrimmed, so
    // "key= ; note" still has that blank and becomes an empty value.
    for (std::size_t i = 1; i < value.size(); ++i)
        if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t'))
            return value.substr(0, i);
    return value;
}
}  // namespace

bool read_small_file_at(int dir_fd, const char* name, std::string& out, std::size_t limit) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test below then
    // turns it down.
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) {
        close(fd);
        return false;
    }
    out.clear();
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) { close(fd); return false; }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Tested again while reading, since the file can grow after fstat.
        if (out.size() > limit) { close(fd); return false; }
    }
    close(fd);
    return true;
}

IniFile IniFile::parse(const std::string& text) {
    IniFile ini;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            // Creates the section even when no key follows, so that has_section finds it.
            ini.sections_[section];
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first '=' splits, so "a=b=c" stores "b=c" under "a". A repeated key keeps its
        // last value, and keys ahead of any header go under the empty section name.
        ini.sections_[section][trim(line.substr(0, eq))] = trim(without_comment(line.substr(eq + 1)));
    }
    return ini;
}

IniFile IniFile::load(const std::string& path) {
    std::string text;
    if (!read_small_file_at(AT_FDCWD, path.c_str(), text)) return {};
    return parse(text);
}

IniFile IniFile::load_at(int dir_fd, const char* name) {
    std::string text;
    if (!read_small_file_at(dir_fd, name, text)) return {};
    return parse(text);
}

std::string IniFile::get(const std::string& section, const std::string& key, const std::string& fallback) const {
    auto s = sections_.find(section);
    if (s == sections_.end()) return fallback;
    auto k = s->second.find(key);
    return k == s->second.end() ? fallback : k->second;
}

}  // namespace proxy
