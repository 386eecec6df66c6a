// Child processes: posix_spawn without leaked descriptors, reaped so that no
// zombie stays behind. The caller never waits for or kills the child.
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

// Runs `path` with argv [path, args...], stdin on /dev/null, and returns what
// it wrote to stdout and stderr, or nothing with last_error() set: the errno
// value when it could not be started, ETIMEDOUT when it did not end within
// `timeout` (it is left running and reaped when it ends), ECHILD when it exited
// with a status other than 0 or was killed by a signal.
std::optional<std::string> run_and_capture(const std::string& path,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout);

}  // namespace platform
