/*
 * Brings up an SSH session with SFTP in four steps that must run in order: TCP connect, handshake,
 * authentication, opening SFTP. Further streams are whole connections of their own, made on demand
 * by the same steps and accepted only if the host key matches the first one's. A watcher thread
 * times the request under way and shuts the socket down when it overruns its deadline or the grace
 * after a stop, which frees the thread blocked in libssh. Three locks divide the state: lock_
 * guards the libssh session, watch_lock_ the request time and the stops, extras_lock_ the further
 * streams. The socket number is read without lock_, so that a hanging request can be cut and bytes
 * counted meanwhile.
 */
#include "proxy/ssh/SshConnection.h"

#include "proxy/ssh/SocketFeed.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace proxy {

namespace {

// Connects `fd` to `address` within `timeout_ms`; errno set on failure.
bool connect_within(int fd, const sockaddr* address, socklen_t size, int timeout_ms) {
    // Non-blocking for the connect alone, so that poll() bounds the wait. The old flags come back
    // on success; after a failure the caller closes the socket.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, address, size);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = poll(&p, 1, timeout_ms);
        if (rc == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        // Writable means no more than that the attempt is over. SO_ERROR tells how it ended, and
        // goes into errno for the caller's message.
        int error = 0;
        socklen_t len = sizeof error;
        if (rc < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
        errno = error;
        rc = error == 0 ? 0 : -1;
    }
    fcntl(fd, F_SETFL, flags);
    return rc == 0;
}

// Texts of the server (its disconnect message, say) go into log lines: no
// control character may pass.
std::string printable(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, or bytes from 0x80 up could be negative and pass for control characters. The
        // escape byte 0x1B gives \x1b: 0x1B >> 4 is 1, 0x1B & 15 is 11, the digit b. UTF-8 text
        // passes unchanged.
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// The watcher is joined before the session is torn down, since it uses the members of this object.
// The flag is set under the lock so that the watcher cannot miss it between its check and its
// wait.
SshConnection::~SshConnection() {
    {
        std::lock_guard<std::mutex> g(watch_lock_);
        watch_ending_ = true;
    }
    watch_changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    close();
}

// Times one request from construction to destruction. A connection has one start time, so requests
// must not nest: the inner one would move the start, and its end would leave the outer one
// untimed.
SshConnection::Request::Request(SshConnection& connection) : connection_(connection) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(connection_.watch_lock_);
        connection_.request_since_ = std::chrono::steady_clock::now();
        // Started by the first request; a connection without requests has no thread. The new
        // thread waits for watch_lock_, held here, and so finds the start time set.
        if (!connection_.watcher_.joinable()) connection_.watcher_ = std::thread([c = &connection_] { c->watch(); });
        // A watcher already timing a request comes back soon enough by
        // itself (a later start only moves the deadline on): requests that
        // follow each other closely do not wake it each time.
        wake = connection_.watcher_idle_;
    }
    if (wake) connection_.watch_changed_.notify_all();
}

SshConnection::Request::~Request() {
    std::lock_guard<std::mutex> g(connection_.watch_lock_);
    // No wake-up: the watcher sees the empty time at its next slice and goes idle.
    connection_.request_since_.reset();
}

// One stop per owner; an empty function removes it. The function is copied into the further
// connections too, whose watchers may call it at the same time from their own threads.
void SshConnection::set_stop(const void* owner, std::function<bool()> stop) {
    {
        std::lock_guard<std::mutex> g(watch_lock_);
        if (stop) stops_[owner] = stop;
        else stops_.erase(owner);
    }
    for (const auto& extra : extra_connections()) extra->set_stop(owner, stop);
}

// Replaces the whole map, so that stops cleared meanwhile disappear as well.
void SshConnection::take_stops(const std::map<const void*, std::function<bool()>>& stops) {
    std::lock_guard<std::mutex> g(watch_lock_);
    stops_ = stops;
}

// Hands out shared pointers so that callers can work on the connections, even close them, without
// holding extras_lock_.
std::vector<std::shared_ptr<SshConnection>> SshConnection::extra_connections() const {
    std::vector<std::shared_ptr<SshConnection>> out;
    std::lock_guard<std::mutex> g(extras_lock_);
    for (const auto& [index, extra] : extras_)
        if (extra->connection) out.push_back(extra->connection);
    return out;
}

// Index 0 gives null, as does one from streams() up. The connect runs outside extras_lock_, so
// that counting bytes or closing need not wait for it; the stream's own `making` lock keeps a
// second caller from connecting too.
std::shared_ptr<SshConnection> SshConnection::stream(unsigned index) {
    Extra* extra = nullptr;
    {
        std::lock_guard<std::mutex> g(extras_lock_);
        if (closed_ || index == 0 || index >= streams()) return nullptr;
        auto& slot = extras_[index];
        if (!slot) slot = std::make_unique<Extra>();
        extra = slot.get();
    }
    // One maker per stream; the others wait for what it made.
    std::lock_guard<std::mutex> making(extra->making);
    {
        std::lock_guard<std::mutex> g(extras_lock_);
        // Asked again, since another caller may have made the stream, or failed, while this one
        // waited. A failure stays: later calls for this index return null without another connect.
        if (extra->failed || closed_) return nullptr;
        if (extra->connection && !extra->connection->cut() && extra->connection->connected()) return extra->connection;
    }
    std::map<const void*, std::function<bool()>> stops;
    {
        std::lock_guard<std::mutex> g(watch_lock_);
        if (any_stop()) return nullptr;  // not worth a connect any more
        stops = stops_;
    }
    auto made = std::make_shared<SshConnection>();
    const bool ok = made->connect_like(options_, fingerprint_, stops);
    {
        std::lock_guard<std::mutex> g(extras_lock_);
        // close() may have run during the connect and cannot have seen this connection, so it is
        // dropped here instead of being registered.
        if (ok && !closed_) {
            if (extra->connection) {  // lost: its bytes still count
                // Cutting shuts the socket down but leaves its number open, so the counters of a
                // cut connection can still be read.
                const auto [sent, received] = extra->connection->own_socket_bytes();
                gone_bytes_.first += sent;
                gone_bytes_.second += received;
            }
            extra->connection = made;
        } else {
            // A stop cut the connect short: the next file may try again.
            extra->failed = !ok && !made->stop_requested();
            made.reset();
        }
    }
    if (!made) return nullptr;
    // A stop set or cleared while the connect ran.
    std::lock_guard<std::mutex> g(watch_lock_);
    // Copied after the stream was registered: a set_stop() before this lock is in stops_ already,
    // and a later one finds the stream among the extras.
    made->take_stops(stops_);
    return made;
}

bool SshConnection::connect_like(const SshOptions& options, const std::string& fingerprint,
                                 const std::map<const void*, std::function<bool()>>& stops) {
    // First, so that the watcher knows the stops before the first timed request.
    take_stops(stops);
    // Has its own timeout, so the timed request starts after it.
    if (!connect_tcp(options)) return false;
    const Request request(*this);
    auto g = lock();
    // Only the server whose key the user trusted, as the same user.
    return handshake() && fingerprint_ == fingerprint && !fingerprint.empty() && authenticate() && open_sftp();
}

// Needs watch_lock_ held. The stops run under it, so a stop must be quick and must not call
// set_stop() or stop_requested() on this connection, which would deadlock.
bool SshConnection::any_stop() const {
    for (const auto& [owner, stop] : stops_)
        if (stop()) return true;
    return false;
}

bool SshConnection::stop_requested() {
    std::lock_guard<std::mutex> g(watch_lock_);
    return any_stop();
}

// Takes no lock_, which the hanging request may hold. The socket is shut down, not closed: the
// blocked read returns, while the number cannot be reused under a thread still using it.
void SshConnection::cut_now() {
    cut_ = true;
    if (const int fd = fd_; fd >= 0) shutdown(fd, SHUT_RDWR);
}

void SshConnection::watch() {
    using namespace std::chrono;
    // Slices only while a request waits and a stop may come; otherwise
    // the watcher sleeps until a request begins.
    constexpr milliseconds kSlice{100};
    // Held except during the waits, so each turn sees the start time and the stops unchanged.
    std::unique_lock<std::mutex> g(watch_lock_);
    std::optional<steady_clock::time_point> stopped_at;
    while (!watch_ending_) {
        if (!request_since_) {
            stopped_at.reset();
            watcher_idle_ = true;
            watch_changed_.wait(g);
            watcher_idle_ = false;
            continue;
        }
        const auto now = steady_clock::now();
        // The first sight of a stop is kept, but the grace counts from the later of stop and
        // start: with a stop seen at 2 s and a request begun at 5 s, it runs from 5 s.
        if (!stopped_at && any_stop()) stopped_at = now;
        const auto since = *request_since_;
        if (now - since >= deadline() || (stopped_at && now - std::max(since, *stopped_at) >= kStopGrace)) {
            cut_now();
            // The request is cut once; the watcher then idles until the next one begins.
            request_since_.reset();
            continue;
        }
        // At most 100 ms, so that a stop is noticed soon, and less near the end: with 30 ms left
        // to the deadline it waits 30 ms.
        watch_changed_.wait_for(g, std::min<steady_clock::duration>(kSlice, since + deadline() - now));
    }
}

std::string SshConnection::fingerprint_of(const unsigned char* digest, std::size_t size) {
    // Base64 gives 4 characters per 3 bytes begun, plus the terminating zero that OpenSSL writes.
    // A SHA-256 digest of 32 bytes needs 4 * 11 + 1 = 45; 44 are kept, and 43 remain once the
    // padding is gone.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    return "SHA256:" + out;
}

// Takes the first address that answers, in the resolver's order. The timeout holds for each
// address: three silent ones at 10 s each take 30 s. The options are kept for the handshake and
// for further streams.
bool SshConnection::connect_tcp(const SshOptions& options) {
    options_ = options;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    if (int rc = getaddrinfo(options.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        error_ = std::string("host not resolved: ") + gai_strerror(rc);
        return false;
    }
    int last_error = 0;
    // Expects fd_ to be negative on entry; with a socket already there, no address would be tried.
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect_within(fd, a->ai_addr, a->ai_addrlen, options.timeout_seconds * 1000)) {
            fd_ = fd;
        } else {
            // Saved before the close, which may change errno.
            last_error = errno;
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        error_ = std::string("TCP connect failed: ") + std::strerror(last_error);
        return false;
    }
    int one = 1;
    // Small requests go out at once instead of waiting for the acknowledgement of earlier data.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

// Finds out who the server is without judging it: comparing the fingerprint is up to the caller,
// before it authenticates. What a failure leaves behind is freed by close().
bool SshConnection::handshake() {
    session_ = ssh_new();
    if (!session_) {
        error_ = "no SSH session";
        return false;
    }
    const int no = 0;
    const long timeout = options_.timeout_seconds;
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);  // the servers.ini section says everything
    ssh_options_set(session_, SSH_OPTIONS_HOST, options_.host.c_str());
    // libssh closes the socket it is given; ours stays open for the counters
    // and for shutting the connection down from another thread.
    int given = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (given < 0 || ssh_options_set(session_, SSH_OPTIONS_FD, &given) != 0) {
        // Until libssh has accepted the number, closing it is up to us.
        if (given >= 0) ::close(given);
        error_ = "socket not usable";
        return false;
    }
    // libssh's own reads of it come from large blocks (until it closes it).
    SocketFeed::attach(given);
    // The buffer is registered under this number, not under fd_, though both are the same socket;
    // wait_readable() has to ask by it.
    given_fd_ = given;
    ssh_options_set(session_, SSH_OPTIONS_USER, options_.user.c_str());
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
    // Our own known_hosts decides trust; libssh must neither read nor write its files.
    ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session_, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    // Only "none" is offered, so that is what the server agrees to.
    ssh_options_set(session_, SSH_OPTIONS_COMPRESSION, "no");
    if (!options_.ciphers.empty() && (ssh_options_set(session_, SSH_OPTIONS_CIPHERS_C_S, options_.ciphers.c_str()) != 0 ||
                                      ssh_options_set(session_, SSH_OPTIONS_CIPHERS_S_C, options_.ciphers.c_str()) != 0)) {
        error_ = "cipher list not usable";
        return false;
    }
    if (ssh_connect(session_) != SSH_OK) {
        error_ = std::string("key exchange failed: ") + printable(ssh_get_error(session_));
        return false;
    }
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session_, &key) != SSH_OK) {
        error_ = "no host key";
        return false;
    }
    unsigned char* hash = nullptr;
    std::size_t len = 0;
    const bool hashed = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == 0;
    if (hashed) fingerprint_ = fingerprint_of(hash, len);
    ssh_clean_pubkey_hash(&hash);
    const enum ssh_keytypes_e type = ssh_key_type(key);
    const char* name = type == SSH_KEYTYPE_ECDSA_P256 || type == SSH_KEYTYPE_ECDSA_P384 || type == SSH_KEYTYPE_ECDSA_P521
                           ? ssh_pki_key_ecdsa_name(key)
                           : ssh_key_type_to_char(type);
    // Copied before the key is freed.
    algorithm_ = name ? name : "unknown";
    ssh_key_free(key);
    if (!hashed) error_ = "host key not hashed";
    return hashed;
}

// Names the incoming direction's cipher and MAC. Without a session the result is "//none".
std::string SshConnection::negotiated() const {
    const char* cipher = session_ ? ssh_get_cipher_in(session_) : nullptr;
    const char* mac = session_ ? ssh_get_hmac_in(session_) : nullptr;
    return std::string(cipher ? cipher : "") + "/" + (mac ? mac : "") + "/none";
}

// Takes over the key and frees it whatever the outcome. A partial success, where the server wants
// a further method, counts as a refusal.
bool SshConnection::try_key(ssh_key key) {
    const int rc = ssh_userauth_publickey(session_, nullptr, key);
    ssh_key_free(key);
    return rc == SSH_AUTH_SUCCESS;
}

bool SshConnection::try_key_file(const std::string& path) {
    ssh_key key = nullptr;
    // No pass phrase and no prompt: a protected key is simply not usable.
    if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) return false;
    return try_key(key);
}

bool SshConnection::authenticate() {
    // A configured identity is the sole one tried: if it fails, neither the agent nor the keys in
    // the home folder are offered.
    if (!options_.identity.empty()) {
        if (try_key_file(options_.identity)) return true;
        error_ = "the identity was refused or not readable";
        return false;
    }
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (agent && *agent && ssh_userauth_agent(session_, nullptr) == SSH_AUTH_SUCCESS) return true;
    const char* home = std::getenv("HOME");
    if (home && *home)
        for (const char* file : {"id_ed25519", "id_ecdsa", "id_rsa"})
            if (try_key_file(std::string(home) + "/.ssh/" + file)) return true;
    error_ = "no key was accepted";
    return false;
}

// A client whose start failed stays in sftp_ and is freed by close().
bool SshConnection::open_sftp() {
    sftp_ = sftp_new(session_);
    if (!sftp_ || sftp_init(sftp_) != SSH_OK) {
        error_ = std::string("SFTP not available: ") + printable(ssh_get_error(session_));
        return false;
    }
    return true;
}

// Waits for lock_, so it must not be called by a thread that holds it.
bool SshConnection::connected() {
    std::lock_guard<std::mutex> g(lock_);
    return session_ && ssh_is_connected(session_) && fd_ >= 0;
}

void SshConnection::close() {
    {
        std::lock_guard<std::mutex> g(extras_lock_);
        // Set before the extras are listed: from here on stream() registers no new connection that
        // this close would miss.
        closed_ = true;
    }
    for (const auto& extra : extra_connections()) extra->close();
    // Before lock_ is taken: a thread blocked in a read holds it, and gives it up once the socket
    // is shut down.
    if (const int fd = fd_; fd >= 0) shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> g(lock_);
    // SFTP goes before the session its channel belongs to. The pointers are cleared, so a second
    // close() finds nothing to free.
    if (sftp_) sftp_free(sftp_);
    sftp_ = nullptr;
    if (session_) {
        if (ssh_is_connected(session_)) ssh_disconnect(session_);
        ssh_free(session_);
    }
    session_ = nullptr;
    given_fd_ = -1;
    // Other threads read fd_ without the lock; they must find -1 before the number is released for
    // reuse.
    if (const int fd = fd_.exchange(-1); fd >= 0) ::close(fd);
}

// False means there is no socket. True also comes after a timeout or a failed poll, so the caller
// learns from its read whether anything arrived.
bool SshConnection::wait_readable(int timeout_ms) const {
    const int fd = fd_;
    if (fd < 0) return false;
    // Bytes libssh has not taken yet may already be out of the kernel.
    if (SocketFeed::buffered(given_fd_)) return true;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, timeout_ms);
    return true;
}

std::pair<std::uint64_t, std::uint64_t> SshConnection::socket_bytes() const {
    auto total = own_socket_bytes();
    {
        // Released before the extras are listed, which takes the same lock again.
        std::lock_guard<std::mutex> g(extras_lock_);
        total.first += gone_bytes_.first;
        total.second += gone_bytes_.second;
    }
    for (const auto& extra : extra_connections()) {
        const auto [sent, received] = extra->own_socket_bytes();
        total.first += sent;
        total.second += received;
    }
    return total;
}

// The kernel's counts for this one socket, SSH's own overhead included. Sent bytes count once
// acknowledged, so data still on its way is absent. A closed socket gives zeros.
std::pair<std::uint64_t, std::uint64_t> SshConnection::own_socket_bytes() const {
    tcp_info info{};
    socklen_t len = sizeof info;
    const int fd = fd_;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return {0, 0};
    return {info.tcpi_bytes_acked, info.tcpi_bytes_received};
}

}  // namespace proxy
