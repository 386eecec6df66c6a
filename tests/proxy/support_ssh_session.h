// A prepared session on the test's own sshd: the sessions folder, a
// servers.ini naming the server with ssh=yes (XDG_CONFIG_HOME points at it),
// a log folder for the proxy and an empty destination, all removed at the end.
#pragma once

#include "support_proxy_peer.h"
#include "support_sshd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace proxytest {

struct SshSession {
    static constexpr const char* kSession = "S3cr3t-ssh-session";

    explicit SshSession(const std::string& sshd_config = {});
    ~SshSession();
    SshSession(const SshSession&) = delete;
    SshSession& operator=(const SshSession&) = delete;

    Sshd sshd;
    std::string base, sessions, session, logdir, log, dest, config;
    std::uint16_t port = 0;  // what the connect request names

    // Rewrites servers.ini with `extra_keys` (replacing the identity when
    // one is given) for `port` (default: the sshd's).
    void write_ini(const std::string& extra_keys = {}, std::uint16_t connect_port = 0);
    // A file below the session with `size` bytes of a fixed pseudo-random pattern.
    void add_file(const std::string& relative, std::size_t size, unsigned seed = 1) const;
    std::string log_text() const;

    // Connect request for localhost:<port>; the reason of its result.
    std::uint16_t connect(ProxyPeer& peer, std::uint16_t term, const std::string& session_id,
                          std::uint64_t limit_bits = ~0ull);
    // Begin, terminal and connect with the host key trusted; the term id or 0.
    std::uint16_t open(ProxyPeer& peer, std::uint64_t limit_bits = ~0ull);
};

// The lines of one raw listing (line feeds taken off) and its exit status.
struct Listed {
    std::vector<std::string> lines;
    int status = -1;
};
Listed listing(ProxyPeer& peer, std::uint16_t term, const std::string& path, int timeout_ms = 60000);

// Polls `done` every 10 ms for at most `ms`; whether it turned true.
bool wait_until(const std::function<bool()>& done, int ms);
// What is_working answers for the operation (true when nothing came back).
bool working(ProxyPeer& peer, std::uint16_t term, std::uint16_t op);

}  // namespace proxytest
