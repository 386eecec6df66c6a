// Child processes: posix_spawn without leaked descriptors, reaped so that no
// zombie stays behind. The caller never calls waitpid for the child; it may
// kill a detached child and wait, with a deadline, until it has been reaped.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts `path` with argv [path, args...], the caller's environment and
// working directory, and stdin/stdout/stderr on /dev/null. Returns the pid, or
// -1 with last_error() set to the errno value.
pid_t spawn_detached(const std::string& path, const std::vector<std::string>& args);

// For children of spawn_detached only (the pid stays ours until its reaper
// has collected it, so a signal can never reach a reused pid):
// Sends SIGKILL to `pid` unless it has been reaped; true when sent.
bool kill_detached(pid_t pid);
// True once the reaper has collected `pid` (also for a pid that was never
// ours: nothing of it is left to wait for).
bool detached_reaped(pid_t pid);
// Blocks until `pid` has been reaped or `deadline` has passed (woken by the
// reaper, no polling); true when reaped.
bool wait_detached_reaped(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Runs `path` with argv [path, args...], stdin on /dev/null, and returns what
// it wrote to stdout and stderr, or nothing with last_error() set: the errno
// value when it could not be started, ETIMEDOUT when it did not end within
// `timeout` (it is left running and reaped when it ends), ECHILD when it exited
// with a status other than 0 or was killed by a signal.
std::optional<std::string> run_and_capture(const std::string& path,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout);

}  // namespace platform
