// One SSH connection to a real server, made step by step so that the connect
// sequence can report each phase: the TCP connection of our own socket, the
// key exchange with the server's host key, public-key authentication (never
// interactive) and the SFTP channel. libssh is not thread-safe per session:
// every use goes through lock().
#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace proxy {

struct SshOptions {
    std::string host;
    std::uint16_t port = 22;
    std::string user;
    std::string identity;  // empty: the agent, then the default key files
    std::string ciphers;   // empty: libssh's own preference
    int timeout_seconds = 30;  // connect, and the longest a server may leave a request unanswered
    unsigned streams = 4;      // connections a big file is read on at once (1: the main one only)
};

class SshConnection {
public:
    SshConnection() = default;
    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    // Resolves the host and connects a TCP socket; false with error() set.
    bool connect_tcp(const SshOptions& options);
    // Key exchange; afterwards host_key_*() and negotiated() hold.
    bool handshake();
    // "SHA256:" + unpadded base64, as ssh-keygen -l prints it.
    const std::string& host_key_fingerprint() const { return fingerprint_; }
    // The key's algorithm name, e.g. "ssh-ed25519" or "ecdsa-sha2-nistp256".
    const std::string& host_key_algorithm() const { return algorithm_; }
    // "cipher/mac/compression" of the server-to-client direction.
    std::string negotiated() const;
    // Public-key authentication as the configured user; false when every
    // key was refused (or none could be loaded without a pass phrase).
    bool authenticate();
    // Opens the SFTP channel.
    bool open_sftp();

    // Closes everything, the extra streams too; the socket is shut down
    // first so that a thread blocked in libssh returns.
    void close();

    // Extra connection `index` (1 .. streams - 1) to the same server, made
    // on first use like this one (the same options and user) and kept until
    // close(); its host key must be the one this connection met. Requests on
    // it are watched as on this one, with the same stops. Null when it could
    // not be made: one that failed is not tried again.
    std::shared_ptr<SshConnection> stream(unsigned index);
    unsigned streams() const { return std::max(1u, options_.streams); }
    bool connected();
    // Bytes sent and received on the socket so far (the kernel's counters),
    // those of the extra streams included.
    std::pair<std::uint64_t, std::uint64_t> socket_bytes() const;

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(lock_); }

    // One request that waits for the server inside libssh (with the
    // connection locked). A server that leaves it unanswered past the
    // deadline, or still after kStopGrace once the stop condition turned
    // true, has the socket shut down under it: libssh returns at once and
    // the connection counts as lost.
    class Request {
    public:
        explicit Request(SshConnection& connection);
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

    private:
        SshConnection& connection_;
    };
    static constexpr std::chrono::milliseconds kStopGrace{500};
    // The stop of a running operation `owner` (empty: removed); requests
    // are given up once any of them is true.
    void set_stop(const void* owner, std::function<bool()> stop);
    bool stop_requested();
    std::chrono::seconds deadline() const { return std::chrono::seconds(options_.timeout_seconds); }
    // A request outlived its deadline or a stop: the socket was shut down.
    bool cut() const { return cut_; }
    // Shuts the socket down from another thread, so that whatever waits on
    // the server (the connect's key exchange too) returns at once.
    void interrupt() { cut_now(); }
    ssh_session session() const { return session_; }
    sftp_session sftp() const { return sftp_; }
    int fd() const { return fd_; }
    // Waits at most `timeout_ms` for the server's bytes (not at all while
    // libssh has read ones to take); false when the connection is closed.
    bool wait_readable(int timeout_ms) const;
    const std::string& error() const { return error_; }

    static std::string fingerprint_of(const unsigned char* digest, std::size_t size);

private:
    bool try_key(ssh_key key);
    bool try_key_file(const std::string& path);
    void watch();
    void cut_now();
    bool any_stop() const;  // watch_lock_ held
    // The steps of the connect for an extra stream, each under the watch.
    bool connect_like(const SshOptions& options, const std::string& fingerprint,
                      const std::map<const void*, std::function<bool()>>& stops);
    std::pair<std::uint64_t, std::uint64_t> own_socket_bytes() const;
    std::vector<std::shared_ptr<SshConnection>> extra_connections() const;
    void take_stops(const std::map<const void*, std::function<bool()>>& stops);

    SshOptions options_;
    std::mutex lock_;
    std::atomic<int> fd_{-1};  // read by other threads to wait on it or count its bytes
    std::atomic<int> given_fd_{-1};  // libssh's own descriptor of the socket
    ssh_session session_ = nullptr;
    sftp_session sftp_ = nullptr;
    std::string fingerprint_, algorithm_, error_;

    // The watch over requests under way.
    std::mutex watch_lock_;
    std::condition_variable watch_changed_;
    std::optional<std::chrono::steady_clock::time_point> request_since_;
    std::map<const void*, std::function<bool()>> stops_;
    bool watch_ending_ = false;
    bool watcher_idle_ = false;  // waiting for a request, with no deadline
    std::atomic<bool> cut_{false};
    std::thread watcher_;

    // Extra streams: made one at a time each, looked up by any thread.
    struct Extra {
        std::mutex making;  // held while this stream is made
        std::shared_ptr<SshConnection> connection;
        bool failed = false;
    };
    mutable std::mutex extras_lock_;
    std::map<unsigned, std::unique_ptr<Extra>> extras_;
    std::pair<std::uint64_t, std::uint64_t> gone_bytes_{0, 0};  // of extra streams lost and replaced
    bool closed_ = false;  // extras_lock_: no more streams are made
};

}  // namespace proxy
