#include "proxy/Connector.h"

#include "proxy/Commands.h"
#include "proxy/HostKey.h"
#include "proxy/WireWriter.h"

#include <unistd.h>

namespace proxy {

namespace {
constexpr std::uint32_t naming(std::uint32_t command, std::uint32_t flags) { return (command << 24) | (flags << 16); }
constexpr std::uint32_t kResolving = naming(3, 128), kConnecting = naming(3, 64), kConnNegotiated = naming(3, 4),
                        kSessNegotiated = naming(3, 8), kAuthenticating = naming(0x13, 128),
                        kAuthNegotiated = naming(0x13, 64);
}  // namespace

ConnectRequest ConnectRequest::from(const WireMessage& m) {
    ConnectRequest r;
    r.host = to_utf8(m.text(1));
    r.port = static_cast<std::uint16_t>(m.value(2));
    if (m.args.size() >= 5) {
        const auto& ciphers = m.args[4].numbers;
        r.plain = ciphers.size() == 1 && ciphers[0] == 0;
    }
    r.transport = static_cast<std::uint32_t>(m.value(17, 1));
    r.tls = r.transport == 3 && !m.flag(35);
    r.user = to_utf8(m.text(24));
    r.session_id = to_utf8(m.text(26));
    r.limit_bits = m.value(47, 0xFFFFFFFFFFFFFFFFull);
    return r;
}

Connector::Connector(TerminalContext& context, ServerRoot& root, KnownHosts& known_hosts)
    : context_(context), root_(root), known_hosts_(known_hosts) {}

Connector::~Connector() {
    cancel();
    join();
}

void Connector::join() {
    if (thread_.joinable()) thread_.join();
}

void Connector::start(ConnectRequest request) {
    join();
    request_ = std::move(request);
    working_ = true;
    cancelled_ = false;
    thread_ = std::thread([this] {
        result_ = run();
        context_.log.info("connect done (reason " + std::to_string(result_) + ")");
        working_ = false;
    });
}

bool Connector::event(std::uint32_t naming_value, std::initializer_list<WireArg> values) {
    std::string out = WireWriter::data(context_.term_id, 0, WireArg::u32(naming_value));
    for (const auto& v : values) out += WireWriter::data(context_.term_id, 0, v);
    return context_.channel.send(out);
}

bool Connector::trust_host_key(const std::string& fingerprint) {
    const std::string host_port = request_.host + ":" + std::to_string(request_.port);
    KnownHosts::Match match = known_hosts_.check(host_port, fingerprint);
    if (match == KnownHosts::Match::Same) return true;
    WireMessage q;
    q.command = cmd::kKnownHost;
    q.term_id = context_.term_id;
    q.args = {WireArg::str(from_utf8(request_.host)), WireArg::str(u"ssh-ed25519"), WireArg::str(from_utf8(fingerprint)),
              WireArg::boolean(match == KnownHosts::Match::Unknown), WireArg::boolean(match == KnownHosts::Match::Changed)};
    context_.log.info(std::string("host key confirmation (") + (match == KnownHosts::Match::Unknown ? "new" : "changed") + ")");
    auto answer = context_.channel.ask(q, [this] { return cancelled_.load(); });
    if (!answer || !answer->flag(1)) return false;
    if (!known_hosts_.store(host_port, HostKey::kAlgorithm, fingerprint)) context_.log.info("known hosts not writable");
    return true;
}

std::uint16_t Connector::run() {
    const std::u16string host = from_utf8(request_.host);
    context_.log.info("connect to " + request_.host + ":" + std::to_string(request_.port));
    event(kResolving, {WireArg::str(host)});
    event(kConnecting, {WireArg::str(host)});
    auto root = ServerRoot::locate(request_.host, request_.port);
    if (!root || !root_.open(*root)) {
        context_.log.info("no server root for this host");
        return reason::kConnectFailed;
    }
    context_.faults.load(root_.fd());
    ServerSettings settings = root_.settings();
    event(kConnNegotiated, {WireArg::u32(0), WireArg::str(host),
                            WireArg::str(request_.tls ? u"TLS_AES_128_GCM_SHA256" : u""),
                            WireArg::str(request_.tls ? u"TLSv1.3 TLS_AES_128_GCM_SHA256 128 bits" : u"")});
    if (settings.busy || context_.faults.take("busy")) return reason::kBusy;
    HostKey key;
    if (!key.load_or_create(root_.fd(), context_.faults.take("key-change"))) {
        context_.log.info("host key unavailable");
        return reason::kConnectFailed;
    }
    if (!trust_host_key(key.fingerprint())) return reason::kConnectFailed;
    event(kSessNegotiated, {WireArg::u16(0), WireArg::str(request_.plain ? u"" : from_utf8(kCipher)),
                            WireArg::str(from_utf8(key.fingerprint())), WireArg::str(u"ssh-ed25519")});
    event(kAuthenticating, {});
    int session = root_.open_session(request_.session_id);
    if (session < 0) {
        context_.log.info("authentication failed");
        event(kAuthNegotiated, {WireArg::u16(reason::kAuthFailed), WireArg::str(from_utf8(request_.user))});
        return reason::kAuthFailed;
    }
    if (context_.session_fd >= 0) close(context_.session_fd);
    context_.session_fd = session;
    context_.flavour = settings.flavour;
    context_.limiter.set_server_rate(settings.rate);
    context_.limiter.set_rate(RateLimiter::from_bits(request_.limit_bits));
    event(kAuthNegotiated, {WireArg::u16(0), WireArg::str(from_utf8(request_.user))});
    context_.connected = true;
    return 0;
}

}  // namespace proxy
