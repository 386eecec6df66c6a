/*
 * Compares a host's key fingerprint with the one on file, and records a new one. Both methods read
 * the file afresh, so nothing is cached between calls. Storing rewrites the whole file through a
 * temporary one, and readers see either the old list or the new.
 */
#include "proxy/KnownHosts.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace proxy {

KnownHosts::Match KnownHosts::check(const std::string& host_port, const std::string& fingerprint,
                                    std::string* known) const {
    std::string text;
    if (path_.empty() || !read_small_file_at(AT_FDCWD, path_.c_str(), text)) return Match::Unknown;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string host, algorithm, print;
        // Lines with fewer than three fields are passed over; the first full line for the host
        // decides.
        if (!(fields >> host >> algorithm >> print) || host != host_port) continue;
        if (known) *known = print;
        return print == fingerprint ? Match::Same : Match::Changed;
    }
    return Match::Unknown;
}

bool KnownHosts::store(const std::string& host_port, const std::string& algorithm, const std::string& fingerprint) {
    if (path_.empty()) return false;
    std::string text, kept;
    if (read_small_file_at(AT_FDCWD, path_.c_str(), text)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string host;
            // Every older line of this host is dropped, since check would stop at the first.
            if ((fields >> host) && host == host_port) continue;
            if (!line.empty()) kept += line + "\n";
        }
    }
    kept += host_port + " " + algorithm + " " + fingerprint + "\n";
    std::string tmp = path_ + ".tmp." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as failure, and fsync comes before the rename so that the new name does
    // not point at data still unwritten.
    bool ok = write(fd, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(tmp.c_str(), path_.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace proxy
