// Append-only log file that only one process may hold: the second instance's
// open fails, as the deny-write share mode does on Windows.
#pragma once

#include <string>

namespace platform {

// Opens `path` with O_APPEND|O_CREAT|O_CLOEXEC, mode 0600, and takes a
// non-blocking exclusive lock. Returns the descriptor, or -1 with last_error()
// set (EWOULDBLOCK/EAGAIN when another process holds the lock).
int open_locked_append(const std::string& path);

}  // namespace platform
