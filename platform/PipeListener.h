// Server end of the proxy pipe (see platform/pipe.h).
#pragma once

#include "platform/PipeStream.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform {

// Listens on the socket for our own pid, mode 0600, for exactly one client.
class PipeListener {
public:
    // Creates pipe_path(getpid()). Returns nullptr with last_error() set when
    // the socket cannot be made.
    static std::unique_ptr<PipeListener> create();
    // Creates the socket at `path` instead. Meant for tests, which need a
    // listener under a pid that is not the peer's own; a socket left at the
    // path by an ended process is replaced, any other file is not (EEXIST).
    static std::unique_ptr<PipeListener> create_at(const std::string& path);
    // Removes the socket file unless a client already took it.
    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Accepts the one client; a peer of another uid is refused and waited past.
    // A negative `timeout` waits without limit. Returns nullptr on time-out
    // (ETIMEDOUT) or error. Once a client is accepted the socket is closed and
    // its file removed, so later connections are refused; a second call
    // fails with EALREADY.
    std::unique_ptr<PipeStream> accept_client(std::chrono::milliseconds timeout);
    const std::string& path() const noexcept { return path_; }

private:
    PipeListener(int fd, std::string path) noexcept;
    void stop_listening() noexcept;

    int fd_;
    std::string path_;
};

}  // namespace platform
