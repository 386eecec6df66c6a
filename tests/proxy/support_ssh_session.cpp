/*
 * Lays out folders and a servers.ini for the test's sshd, then drives a proxy through a ProxyPeer
 * to connect to it and list folders. The constructor points XDG_CONFIG_HOME at its own folder, so
 * a proxy has to be started after it to inherit that setting. The `port` member ties both halves
 * together: write_ini stores it and connect sends it.
 */
#include "support_ssh_session.h"

#include "zrptpipc/cmd/catalogue.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

namespace proxytest {

namespace cmd = zrptpipc::cmd;

SshSession::SshSession(const std::string& sshd_config) : sshd(sshd_config) {
    base = make_temp_dir("ssh");
    sessions = base + "/sessions";
    session = sessions + "/" + kSession;
    logdir = base + "/log";
    log = logdir + "/proxy.log";
    dest = base + "/dest";
    config = base + "/config";
    for (const auto& d : {session, logdir, dest, config}) std::filesystem::create_directories(d);
    // The final 1 replaces a value left by an earlier session in the same process.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    write_ini();
}

SshSession::~SshSession() { remove_tree(base); }

void SshSession::write_ini(const std::string& extra_keys, std::uint16_t connect_port) {
    // Zero means the sshd's own port. Storing the choice keeps the section name in the ini equal
    // to the port later connect requests name.
    port = connect_port ? connect_port : sshd.port();
    std::string ini = "[localhost:" + std::to_string(port) + "]\nssh=yes\nuser=" + sshd.user() + "\n" +
                      "sessions=" + sessions + "\n";
    // A caller's own identity suppresses the default one, so the two don't compete in the same
    // section.
    if (extra_keys.find("identity=") == std::string::npos) ini += "identity=" + sshd.identity() + "\n";
    write_file(config + "/zrp-terminal-proxy/servers.ini", ini + extra_keys);
}

void SshSession::add_file(const std::string& relative, std::size_t size, unsigned seed) const {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen() & 0xFF);
    write_file(session + "/" + relative, data);
}

std::string SshSession::log_text() const { return read_file(log); }

// 0xFFFF stands for a failed start or a missing reply, so 0 is the one value that means connected.
std::uint16_t SshSession::connect(ProxyPeer& peer, std::uint16_t term, const std::string& session_id,
                                  std::uint64_t limit_bits) {
    auto r = peer.call(cmd::term::connect::ctco_start, term, 0, [&](Message& m) {
        m.set_nts("S1", u"localhost");
        m.set_uint16("S2", port);
        m.append_uint16("S3", 1);
        for (std::uint16_t c : {19, 13, 1, 2}) m.append_uint16("S5", c);
        m.set_uint32("S17", 1);
        m.set_nts("S24", u"guest");
        m.set_nts("S25", u"");
        if (!session_id.empty()) m.set_nts("S26", utf16(session_id));
        m.set_uint64("S47", limit_bits);
        m.set_uint64("S48", limit_bits);
    });
    if (!r || r->result() != 0) return 0xFFFF;
    // At least 10 ms pass between polls, so 3000 rounds allow 30 seconds or more. The result is
    // asked for even when they run out.
    for (int i = 0; i < 3000; ++i) {
        auto w = peer.call(cmd::term::connect::ctco_is_working, term);
        bool working = false;
        if (!w) return 0xFFFF;
        w->get_bool("SW1", &working);
        if (!working) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto res = peer.call(cmd::term::connect::ctco_get_result, term);
    std::uint16_t reason = 0xFFFF;
    if (res) res->get_uint16("SR1", &reason);
    return reason;
}

std::uint16_t SshSession::open(ProxyPeer& peer, std::uint64_t limit_bits) {
    // A handler the test installed earlier stays in place. It has to be set before connect,
    // because the host-key question comes while the connect is still being polled.
    if (!peer.on_confirm)
        peer.on_confirm = [](const Message& q, Message& a) {
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        };
    if (!peer.begin(log)) return 0;
    std::uint16_t term = peer.create_terminal();
    if (!term || connect(peer, term, kSession, limit_bits) != 0) return 0;
    return term;
}

Listed listing(ProxyPeer& peer, std::uint16_t term, const std::string& path, int timeout_ms) {
    std::uint16_t op = peer.create(cmd::operation::create::listraw, term, [&](Message& m) {
        m.set_bool("O15", false);
        m.set_bool("O30", false);
        m.set_bool("L1", false);
        m.append_nts("L3", utf16(path));
    });
    Listed out;
    // The untouched default, status -1 and no lines, tells the caller that the listing could not
    // be created or run.
    if (!op || !peer.run(term, op, timeout_ms)) return out;
    auto values = peer.data(op);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].type != zrptpipc::type_id_uint32) continue;
        // Bits 16 to 23 hold the kind and the low 16 bits its value: 0x00100002 has kind 0x10 and
        // gives status 2. Kind 0x01 announces a line whose text is the next value, hence the bound
        // check on i + 1.
        const unsigned f = static_cast<unsigned>((values[i].number >> 16) & 0xFF);
        if (f == 0x10) out.status = static_cast<int>(values[i].number & 0xFFFF);
        if (f == 0x01 && i + 1 < values.size()) {
            std::string line = utf8(values[i + 1].text);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out.lines.push_back(line);
        }
    }
    peer.release(term, op);
    return out;
}

bool wait_until(const std::function<bool()>& done, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that already holds succeeds even with `ms`
    // at 0.
    while (!done())
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

bool working(ProxyPeer& peer, std::uint16_t term, std::uint16_t op) {
    auto w = peer.call(cmd::operation::is_working, term, op);
    bool on = true;
    if (w) w->get_bool("OW1", &on);
    return on;
}

}  // namespace proxytest
