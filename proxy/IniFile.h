// Minimal INI reader: [section] headers, key=value lines, ';' and '#'
// comments on lines of their own and after a value (behind a blank).
#pragma once

#include <map>
#include <string>

namespace proxy {

class IniFile {
public:
    static IniFile parse(const std::string& text);
    // Reads a file of at most 1 MiB; a missing or unreadable file is empty.
    static IniFile load(const std::string& path);
    static IniFile load_at(int dir_fd, const char* name);

    std::string get(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
    bool has_section(const std::string& section) const { return sections_.count(section) != 0; }

private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// Reads a small regular file (at most `limit` bytes) relative to `dir_fd`
// without following a symbolic link; false when it is missing or not regular.
bool read_small_file_at(int dir_fd, const char* name, std::string& out, std::size_t limit = 1u << 20);

}  // namespace proxy
