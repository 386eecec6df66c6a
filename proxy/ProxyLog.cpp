/*
 * Appends time-stamped lines to a log file. open() sets or replaces the file and the level under
 * the same lock that write() takes. Before the first open(), or after one with an empty path,
 * lines are dropped without an error.
 */
#include "proxy/ProxyLog.h"

#include "platform/log_file.h"
#include "proxy/LogText.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

namespace proxy {

void ProxyLog::open(const std::string& path, int level) {
    std::lock_guard<std::mutex> g(lock_);
    level_ = level <= kDebug ? kDebug : kNormal;
    path_ = path;
    if (fd_ >= 0) close(fd_);
    fd_ = path.empty() ? -1 : platform::open_locked_append(path);
}

ProxyLog::~ProxyLog() {
    if (fd_ >= 0) close(fd_);
}

void ProxyLog::write(int level, const std::string& line) {
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ < 0 || level < level_) return;
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm tm;
    // Stamps are in UTC, whatever the process's time zone.
    gmtime_r(&t, &tm);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    // Lines carry values from outside (host names, file names); escaping the
    // whole line keeps each event on one line whatever they hold.
    std::string out = stamp + std::string(level == kDebug ? "DEBUG " : "INFO  ") + LogText::escaped(line) + "\n";
    // One write carries the whole line; its failure is ignored, so a full disk loses lines but
    // does not fail the caller.
    ssize_t ignored = ::write(fd_, out.data(), out.size());
    (void)ignored;
}

}  // namespace proxy
