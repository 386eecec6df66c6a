// The proxy's log file: one line per event, written whole under a lock, its
// control characters escaped (see LogText). It never receives a session
// identifier, password or pass phrase.
#pragma once

#include <mutex>
#include <string>

namespace proxy {

class ProxyLog {
public:
    enum Level { kDebug = 2, kNormal = 3 };

    // Opens `path` for appending (locked, mode 0600); without a path or when
    // another process holds the lock, logging is off.
    void open(const std::string& path, int level);
    ~ProxyLog();

    void debug(const std::string& line) { write(kDebug, line); }
    void info(const std::string& line) { write(kNormal, line); }
    void write(int level, const std::string& line);

    const std::string& path() const { return path_; }

private:
    std::mutex lock_;
    int fd_ = -1;
    int level_ = kNormal;
    std::string path_;
};

}  // namespace proxy
