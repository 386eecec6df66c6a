#include "proxy/Connector.h"

#include "proxy/ProxyReasons.h"
#include "proxy/HostKey.h"
#include "proxy/ReceivedArgs.h"
#include "proxy/Utf16.h"
#include "zrptpipc/cmd/catalogue.h"

#include <unistd.h>

namespace proxy {

namespace {
constexpr std::uint32_t naming(std::uint32_t command, std::uint32_t flags) { return (command << 24) | (flags << 16); }
constexpr std::uint32_t kResolving = naming(3, 128), kConnecting = naming(3, 64), kConnNegotiated = naming(3, 4),
                        kSessNegotiated = naming(3, 8), kAuthenticating = naming(0x13, 128),
                        kAuthNegotiated = naming(0x13, 64);
}  // namespace

ConnectRequest ConnectRequest::from(const zrptpipc::cmd::Message& m) {
    const ReceivedArgs args(m);
    ConnectRequest r;
    r.host = args.text("S1");
    r.port = args.u16("S2");
    const std::vector<std::uint16_t> ciphers = args.numbers("S5");
    r.plain = ciphers.size() == 1 && ciphers[0] == 0;
    r.transport = args.u32("S17", 1);
    r.tls = r.transport == 3 && !args.flag("S35");
    r.user = args.text("S24");
    r.session_id = args.text("S26");
    r.limit_bits = args.u64("S47", 0xFFFFFFFFFFFFFFFFull);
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

bool Connector::event(std::uint32_t naming_value, const std::function<bool(MessageBatch&)>& fill) {
    MessageBatch out(context_.term_id, 0);
    if (!out.add_uint32(naming_value) || (fill && !fill(out))) return false;
    return context_.channel.send(out);
}

bool Connector::trust_host_key(const std::string& fingerprint) {
    const std::string host_port = request_.host + ":" + std::to_string(request_.port);
    KnownHosts::Match match = known_hosts_.check(host_port, fingerprint);
    if (match == KnownHosts::Match::Same) return true;
    auto q = zrptpipc::cmd::Message::request(zrptpipc::cmd::term::confirm::ctcf_known_host, context_.term_id);
    if (!q || q->set_nts("KH1", wire_text(request_.host)) != 0 || q->set_nts("KH2", wire_text(HostKey::kAlgorithm)) != 0 ||
        q->set_nts("KH3", wire_text(fingerprint)) != 0 || q->set_bool("KH4", match == KnownHosts::Match::Unknown) != 0 ||
        q->set_bool("KH5", match == KnownHosts::Match::Changed) != 0)
        return false;
    context_.log.info(std::string("host key confirmation (") + (match == KnownHosts::Match::Unknown ? "new" : "changed") + ")");
    auto answer = context_.channel.ask(std::move(q), [this] { return cancelled_.load(); });
    if (!answer || !ReceivedArgs(*answer).flag("KHR1")) return false;
    if (!known_hosts_.store(host_port, HostKey::kAlgorithm, fingerprint)) context_.log.info("known hosts not writable");
    return true;
}

std::uint16_t Connector::run() {
    const std::u16string host = from_utf8(request_.host);
    context_.log.info("connect to " + request_.host + ":" + std::to_string(request_.port));
    auto host_only = [&](MessageBatch& b) { return b.add_text(host); };
    event(kResolving, host_only);
    event(kConnecting, host_only);
    auto root = ServerRoot::locate(request_.host, request_.port);
    if (!root || !root_.open(*root)) {
        context_.log.info("no server root for this host");
        return reason::kConnectFailed;
    }
    context_.faults.load(root_.fd());
    ServerSettings settings = root_.settings();
    event(kConnNegotiated, [&](MessageBatch& b) {
        return b.add_uint32(0) && b.add_text(host) && b.add_text(request_.tls ? u"TLS_AES_128_GCM_SHA256" : u"") &&
               b.add_text(request_.tls ? u"TLSv1.3 TLS_AES_128_GCM_SHA256 128 bits" : u"");
    });
    if (settings.busy || context_.faults.take("busy")) return reason::kBusy;
    HostKey key;
    if (!key.load_or_create(root_.fd(), context_.faults.take("key-change"))) {
        context_.log.info("host key unavailable");
        return reason::kConnectFailed;
    }
    if (!trust_host_key(key.fingerprint())) return reason::kConnectFailed;
    event(kSessNegotiated, [&](MessageBatch& b) {
        return b.add_uint16(0) && b.add_text(request_.plain ? std::string() : std::string(kCipher)) &&
               b.add_text(key.fingerprint()) && b.add_text(HostKey::kAlgorithm);
    });
    event(kAuthenticating);
    int session = root_.open_session(request_.session_id);
    if (session < 0) {
        context_.log.info("authentication failed");
        event(kAuthNegotiated, [&](MessageBatch& b) { return b.add_uint16(reason::kAuthFailed) && b.add_text(request_.user); });
        return reason::kAuthFailed;
    }
    if (context_.session_fd >= 0) close(context_.session_fd);
    context_.session_fd = session;
    context_.flavour = settings.flavour;
    context_.limiter.set_server_rate(settings.rate);
    context_.limiter.set_rate(RateLimiter::from_bits(request_.limit_bits));
    event(kAuthNegotiated, [&](MessageBatch& b) { return b.add_uint16(0) && b.add_text(request_.user); });
    context_.connected = true;
    return 0;
}

}  // namespace proxy
