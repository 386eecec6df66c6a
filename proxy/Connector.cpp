/*
 * Runs one connect on its own thread and leaves a usable server in the terminal's context. start()
 * launches run(), which announces the first events and then goes on against a local folder or an
 * SSH server. Both ways send the events in the same order, ask about the host key before
 * authenticating, and set context_.connected last. cancel() may come from another thread: it
 * raises a flag and interrupts an SSH connection that is registered under connecting_lock_. The
 * result is to be read once working() has turned false.
 */
#include "proxy/Connector.h"

#include "proxy/ProxyReasons.h"
#include "proxy/HostKey.h"
#include "proxy/ReceivedArgs.h"
#include "proxy/Utf16.h"
#include "proxy/server/FolderServer.h"
#include "proxy/ssh/SshServer.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/events.h"

#include <unistd.h>

namespace proxy {

namespace {
namespace te = zrptpipc::term_event;
using zrptpipc::event_naming;
// Each value joins a command and an event into one number, which event() puts first in its
// message.
constexpr std::uint32_t kResolving = event_naming(te::command_connect, te::hostname_resolv),
                        kConnecting = event_naming(te::command_connect, te::connect),
                        kConnNegotiated = event_naming(te::command_connect, te::conn_neg),
                        kSessNegotiated = event_naming(te::command_connect, te::sess_neg),
                        kAuthenticating = event_naming(te::command_auth, te::authenticating),
                        kAuthNegotiated = event_naming(te::command_auth, te::auth_neg);
}  // namespace

ConnectRequest ConnectRequest::from(const zrptpipc::cmd::Message& m) {
    const ReceivedArgs args(m);
    ConnectRequest r;
    r.host = args.text("S1");
    r.port = args.u16("S2");
    const std::vector<std::uint16_t> ciphers = args.numbers("S5");
    // Plain means a list holding exactly one zero: {0} gives true, while {0, 1} and an empty list
    // give false.
    r.plain = ciphers.size() == 1 && ciphers[0] == 0;
    r.transport = args.u32("S17", 1);
    // S35 works in reverse: transport 3 with S35 false gives TLS, with S35 true it does not, and
    // other transports ignore it.
    r.tls = r.transport == 3 && !args.flag("S35");
    r.user = args.text("S24");
    r.session_id = args.text("S26");
    r.limit_bits = args.u64("S47", 0xFFFFFFFFFFFFFFFFull);
    return r;
}

Connector::Connector(TerminalContext& context, ServerRoot& root, KnownHosts& known_hosts)
    : context_(context), root_(root), known_hosts_(known_hosts) {}

Connector::~Connector() {
    // The thread uses this object's members, so it must end before they go. Cancelling first keeps
    // the join from sitting out a host key question or an SSH wait.
    cancel();
    join();
}

void Connector::cancel() {
    // The flag is raised before the lock is taken. Either the connection is already registered and
    // gets interrupted below, or run_ssh registers it later and then finds the flag set. A host
    // key question sees the flag after the channel's next wake() or when kLongestWait runs out.
    cancelled_ = true;
    std::lock_guard<std::mutex> g(connecting_lock_);
    if (connecting_) connecting_->interrupt();
}

void Connector::join() {
    if (thread_.joinable()) thread_.join();
}

void Connector::start(ConnectRequest request) {
    // Assigning to a thread that is still joinable would end the program, so an earlier connect is
    // waited for first.
    join();
    request_ = std::move(request);
    // Set before the thread exists, so working() is true as soon as start() returns. Clearing
    // cancelled_ means that a cancel counts only for the connect it was made in.
    working_ = true;
    cancelled_ = false;
    thread_ = std::thread([this] {
        result_ = run();
        context_.log.info("connect done (reason " + std::to_string(result_) + ")");
        // Cleared after result_ is stored, so whoever sees working() false reads the final reason.
        working_ = false;
    });
}

bool Connector::event(std::uint32_t naming_value, const std::function<bool(MessageBatch&)>& fill) {
    MessageBatch out(context_.term_id, 0);
    // If a value cannot be added, nothing is sent, so the client does not get half an event.
    if (!out.add_uint32(naming_value) || (fill && !fill(out))) return false;
    return context_.channel.send(out);
}

// A known key passes silently, and a changed one is refused at once when strict. In the remaining
// cases the client is asked, so even a strict connect asks about a host that is new. KH4 marks a
// new host and KH5 a changed key; exactly one of them is true.
bool Connector::trust_host_key(const std::string& algorithm, const std::string& fingerprint, bool strict) {
    const std::string host_port = request_.host + ":" + std::to_string(request_.port);
    std::string known;
    KnownHosts::Match match = known_hosts_.check(host_port, fingerprint, &known);
    if (match == KnownHosts::Match::Same) return true;
    if (strict && match == KnownHosts::Match::Changed) {
        context_.log.info("ssh: host key of " + host_port + " changed: known " + known + ", offered " + fingerprint +
                          "; refused (remove the line from known_hosts to trust it)");
        return false;
    }
    auto q = zrptpipc::cmd::Message::request(zrptpipc::cmd::term::confirm::ctcf_known_host, context_.term_id);
    if (!q || q->set_nts("KH1", wire_text(request_.host)) != 0 || q->set_nts("KH2", wire_text(algorithm)) != 0 ||
        q->set_nts("KH3", wire_text(fingerprint)) != 0 || q->set_bool("KH4", match == KnownHosts::Match::Unknown) != 0 ||
        q->set_bool("KH5", match == KnownHosts::Match::Changed) != 0)
        return false;
    // A changed key comes with the one accepted before, for the user to compare.
    if (match == KnownHosts::Match::Changed && q->set_nts("KH6", wire_text(known)) != 0) return false;
    context_.log.info(std::string("host key confirmation (") + (match == KnownHosts::Match::Unknown ? "new" : "changed") + ")");
    // Blocks the connect thread. A closed pipe or a cancel gives null, which counts as a refusal.
    auto answer = context_.channel.ask(std::move(q), [this] { return cancelled_.load(); });
    if (!answer || !ReceivedArgs(*answer).flag("KHR1")) return false;
    // A failed store is only logged: the user's yes still holds for this connect.
    if (!known_hosts_.store(host_port, algorithm, fingerprint)) context_.log.info("known hosts not writable");
    return true;
}

void Connector::connection_negotiated() {
    const std::u16string host = from_utf8(request_.host);
    event(kConnNegotiated, [&](MessageBatch& b) {
        // The cipher texts are fixed and depend on request_.tls alone; without TLS both are empty.
        return b.add_uint32(0) && b.add_text(host) && b.add_text(request_.tls ? u"TLS_AES_128_GCM_SHA256" : u"") &&
               b.add_text(request_.tls ? u"TLSv1.3 TLS_AES_128_GCM_SHA256 128 bits" : u"");
    });
}

// Sends the failure as the authentication event and returns the same reason, so the event and
// result() agree.
std::uint16_t Connector::refuse_authentication() {
    context_.log.info("authentication failed");
    event(kAuthNegotiated, [&](MessageBatch& b) { return b.add_uint16(reason::kAuthFailed) && b.add_text(request_.user); });
    return reason::kAuthFailed;
}

std::uint16_t Connector::run() {
    const std::u16string host = from_utf8(request_.host);
    context_.log.info("connect to " + request_.host + ":" + std::to_string(request_.port));
    auto host_only = [&](MessageBatch& b) { return b.add_text(host); };
    // Both events go out before the server is looked up, so the client gets them even for a host
    // that has no server root.
    event(kResolving, host_only);
    event(kConnecting, host_only);
    const ServerLocation where = ServerLocation::find(request_.host, request_.port);
    if (where.kind == ServerLocation::Kind::Ssh) return run_ssh(where);
    return run_folder(where);
}

std::uint16_t Connector::run_folder(const ServerLocation& where) {
    if (where.kind != ServerLocation::Kind::Folder || !root_.open(where.root)) {
        context_.log.info("no server root for this host");
        return reason::kConnectFailed;
    }
    context_.faults.load(root_.fd());
    ServerSettings settings = root_.settings();
    connection_negotiated();
    // With settings.busy set, the fault is not looked at and its line stays in the file for a
    // later connect.
    if (settings.busy || context_.faults.take("busy")) return reason::kBusy;
    HostKey key;
    // A "key-change" fault replaces the stored key, so a client that accepted the former one is
    // asked about a changed key.
    const bool have_key = key.load_or_create(root_, context_.data_dir, context_.faults.take("key-change"));
    if (!key.warning().empty()) context_.log.info("warning: " + key.warning());
    if (!have_key) {
        context_.log.info("host key unavailable");
        return reason::kConnectFailed;
    }
    if (!trust_host_key(HostKey::kAlgorithm, key.fingerprint())) return reason::kConnectFailed;
    event(kSessNegotiated, [&](MessageBatch& b) {
        return b.add_uint16(0) && b.add_text(request_.plain ? std::string() : std::string(kCipher)) &&
               b.add_text(key.fingerprint()) && b.add_text(HostKey::kAlgorithm);
    });
    event(kAuthenticating);
    int session = root_.open_session(request_.session_id);
    // The context still holds its former session and server here, since they are replaced only
    // once the new session is open.
    if (session < 0) return refuse_authentication();
    if (context_.session_fd >= 0) close(context_.session_fd);
    context_.session_fd = session;
    context_.server = std::make_shared<FolderServer>(session);
    // Clears the byte counter that an earlier SSH connect may have left, which would also keep
    // that connection alive.
    context_.link_bytes = nullptr;
    context_.flavour = settings.flavour;
    // The server's own rate and the client's limit are set separately, the latter converted from
    // bits.
    context_.limiter.set_server_rate(settings.rate);
    context_.limiter.set_rate(RateLimiter::from_bits(request_.limit_bits));
    event(kAuthNegotiated, [&](MessageBatch& b) { return b.add_uint16(0) && b.add_text(request_.user); });
    // Set last, when server, flavour and limits are in place.
    context_.connected = true;
    return 0;
}

std::uint16_t Connector::run_ssh(const ServerLocation& where) {
    auto connection = std::make_shared<SshConnection>();
    {
        std::lock_guard<std::mutex> g(connecting_lock_);
        connecting_ = connection;
    }
    // However the connect ends, a later cancel leaves the connection alone.
    struct Done {
        Connector& c;
        ~Done() {
            std::lock_guard<std::mutex> g(c.connecting_lock_);
            c.connecting_.reset();
        }
    } done{*this};
    // Must follow the registration above: a cancel that came before it found no connection to
    // interrupt and left only the flag.
    if (cancelled_) return reason::kConnectFailed;
    if (!connection->connect_tcp(where.ssh)) {
        context_.log.info("ssh: " + connection->error());
        return reason::kConnectFailed;
    }
    connection_negotiated();
    if (!connection->handshake()) {
        context_.log.info("ssh: " + connection->error());
        return reason::kConnectFailed;
    }
    const std::string algorithm = connection->host_key_algorithm(), fingerprint = connection->host_key_fingerprint();
    // Strict, and placed before authenticate(), so that no login is tried on a server whose key
    // was not accepted.
    if (!trust_host_key(algorithm, fingerprint, true)) return reason::kConnectFailed;
    const std::string negotiated = connection->negotiated();
    context_.log.info("ssh: negotiated " + negotiated);
    event(kSessNegotiated, [&](MessageBatch& b) {
        return b.add_uint16(0) && b.add_text(negotiated) && b.add_text(fingerprint) && b.add_text(algorithm);
    });
    event(kAuthenticating);
    if (!connection->authenticate()) {
        context_.log.info("ssh: " + connection->error());
        return refuse_authentication();
    }
    if (!connection->open_sftp()) {
        context_.log.info("ssh: " + connection->error());
        return reason::kConnectFailed;
    }
    auto server = std::make_shared<SshServer>(connection, connection->deadline());
    // A session that does not open is reported as a failed authentication, as in run_folder.
    if (!server->open_session(where.sessions, request_.session_id)) return refuse_authentication();
    context_.server = server;
    // The lambda holds a share of the connection, which therefore lives at least as long as this
    // counter is set.
    context_.link_bytes = [connection] { return connection->socket_bytes(); };
    context_.flavour = where.settings.flavour;
    context_.limiter.set_server_rate(where.settings.rate);
    context_.limiter.set_rate(RateLimiter::from_bits(request_.limit_bits));
    event(kAuthNegotiated, [&](MessageBatch& b) { return b.add_uint16(0) && b.add_text(request_.user); });
    context_.connected = true;
    return 0;
}

}  // namespace proxy
