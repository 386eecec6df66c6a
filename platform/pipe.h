// The proxy's "named pipe": a Unix domain stream socket in a private runtime
// folder, one client per proxy, both ends checked with SO_PEERCRED.
#pragma once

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

// <runtime folder>/zrp_terminal_proxy.<pid>; empty when runtime_dir() is.
std::string pipe_path(pid_t proxy_pid);

// One connected end of the pipe. Writes go straight to the socket; reads may be
// served from a small buffer of what the kernel already delivered.
class PipeStream {
public:
    explicit PipeStream(int fd, bool buffered_reads = true) noexcept;
    ~PipeStream();
    PipeStream(const PipeStream&) = delete;
    PipeStream& operator=(const PipeStream&) = delete;

    // Reads up to `count` bytes (at least one unless the peer closed);
    // returns the number read, 0 at end of stream, -1 on error (last_error()).
    long read_some(void* buffer, std::size_t count) noexcept;
    // Writes up to `count` bytes; returns the number written or -1.
    long write_some(const void* buffer, std::size_t count) noexcept;
    // Ends the connection in both directions; a thread blocked in read_some
    // returns. Safe to call from any thread, more than once.
    void shutdown() noexcept;
    int fd() const noexcept { return fd_; }

private:
    int fd_;
    bool buffered_;
    std::size_t begin_ = 0, end_ = 0;
    std::unique_ptr<unsigned char[]> buffer_;
};

// Client side: connects to the pipe of `proxy_pid` with back-off pauses of
// 16 ms, doubling, giving up after `give_up` (30 s by default) or when
// `cancelled` returns true. The peer must be that pid and run as our uid.
// Returns nullptr with last_error() set on failure.
std::unique_ptr<PipeStream> connect_pipe(pid_t proxy_pid,
                                         std::chrono::milliseconds give_up = std::chrono::seconds(30),
                                         const std::function<bool()>& cancelled = {});

// Server side (the proxy): creates the socket for our own pid with mode 0600.
class PipeListener {
public:
    // Returns nullptr with last_error() set when the socket cannot be made.
    static std::unique_ptr<PipeListener> create();
    ~PipeListener();
    // Accepts the one client; a peer of another uid is refused and waited past.
    // Returns nullptr on time-out or error. Later connections are refused.
    std::unique_ptr<PipeStream> accept_client(std::chrono::milliseconds timeout);
    const std::string& path() const noexcept { return path_; }

private:
    PipeListener(int fd, std::string path) noexcept;
    int fd_;
    std::string path_;
};

}  // namespace platform
