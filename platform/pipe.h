// The proxy's "named pipe": a Unix domain stream socket in a private runtime
// folder, one client per proxy, both ends checked with SO_PEERCRED.
#pragma once

#include "platform/CancelEvent.h"
#include "platform/PipeListener.h"
#include "platform/PipeStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace platform {

// $XDG_RUNTIME_DIR when usable, else /tmp/zrp-terminal-proxy-<uid> (created
// 0700 when missing). Empty with last_error() set when the folder is not owned
// by the user or is open to others.
std::string runtime_dir();

// Checks that `path` is a folder (not a link to one) owned by the user with
// mode 0700, first creating it with that mode when it is missing and
// `create_missing` is set. Returns `path`, or empty with last_error() set:
// ENOTDIR (not a folder), EPERM (another owner), EACCES (other mode).
// runtime_dir() applies it to both candidates; tests use it directly.
std::string private_dir(const std::string& path, bool create_missing);

// <runtime folder>/zrp_terminal_proxy.<pid>; empty when runtime_dir() is.
std::string pipe_path(pid_t proxy_pid);

// Client side: connects to the pipe of `proxy_pid` with back-off pauses of
// 16 ms, doubling up to 1 s, giving up after `give_up` (30 s by default) or
// when `cancelled` returns true (ECANCELED). The peer must be that pid and run
// as our uid, else the connection is closed and the call fails at once
// (EPERM). Returns nullptr with last_error() set on failure; after time-out
// it holds the error of the last attempt.
std::unique_ptr<PipeStream> connect_pipe(pid_t proxy_pid,
                                         std::chrono::milliseconds give_up = std::chrono::seconds(30),
                                         const std::function<bool()>& cancelled = {});

// The same without pauses: waits for the socket to appear in the runtime
// folder (inotify), for the proxy to end (pidfd) or for `cancel` (its
// eventfd), whichever comes first, and connects at once. Gives up after
// `give_up` (the error of the last attempt, ENOENT when the socket never
// appeared), when the proxy has ended (ESRCH) or when cancelled
// (ECANCELED). Falls back to connect_pipe's back-off where inotify or
// pidfd are not available.
std::unique_ptr<PipeStream> connect_pipe_on_event(pid_t proxy_pid, std::chrono::milliseconds give_up,
                                                  const CancelEvent* cancel);

}  // namespace platform
