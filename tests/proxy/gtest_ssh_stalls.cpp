// A real SSH server that stops answering (its connection process stopped)
// at each place a transfer or a listing waits for it: a streamed read, the
// small files fetched ahead, the walk of the plan and a listing. Closing the
// terminal and ending the proxy are answered at once whatever the server
// does, the proxy is gone soon after the end, and left alone a stalled
// transfer ends as connection lost within the configured time.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The server's connection processes, stopped for the scope.
struct Frozen {
    explicit Frozen(const Sshd& sshd) : pids(sshd.connection_pids()) {
        for (pid_t p : pids) kill(p, SIGSTOP);
    }
    ~Frozen() { thaw(); }
    void thaw() {
        for (pid_t p : pids) kill(p, SIGCONT);
        pids.clear();
    }
    std::vector<pid_t> pids;
};

// Ended (a zombie waiting to be reaped counts: it runs no more).
bool exited(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    if (!(stat >> pid_field >> name >> state)) return true;
    return state == "Z" || state == "X";
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace

TEST(SshStalls, CloseAndEndAreAnsweredAtOnceWhereverTheServerStops) {
    struct Kind {
        const char* what;
        std::uint64_t limit_bits;
        // Starts the work and stops the server where it waits; the op or 0.
        std::function<std::uint16_t(SshSession&, ProxyPeer&, std::uint16_t, std::unique_ptr<Frozen>&)> stall;
    };
    auto transfer_then_freeze = [](std::vector<std::string> sources, std::uint64_t after_bytes) {
        return [sources, after_bytes](SshSession& s, ProxyPeer& peer, std::uint16_t term,
                                      std::unique_ptr<Frozen>& frozen) -> std::uint16_t {
            std::uint16_t op = peer.create_transfer(term, s.dest, sources);
            if (!op || !peer.call(cmd::operation::start, term, op)) return 0;
            if (!wait_until([&] { return bytes_reported(peer.data(op)) >= after_bytes; }, 20000)) return 0;
            frozen = std::make_unique<Frozen>(s.sshd);
            return op;
        };
    };
    const Kind kinds[] = {
        {"a streamed read", 8 * 2 * kMiB, transfer_then_freeze({"/session/big.bin"}, kMiB)},
        {"the small files fetched ahead", ~0ull, transfer_then_freeze({"/session/many"}, 256 * 1024)},
        {"the walk of the plan", ~0ull,
         [](SshSession& s, ProxyPeer& peer, std::uint16_t term, std::unique_ptr<Frozen>& frozen) -> std::uint16_t {
             frozen = std::make_unique<Frozen>(s.sshd);
             std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/many"});
             return op && peer.call(cmd::operation::start, term, op) ? op : 0;
         }},
        {"a listing", ~0ull,
         [](SshSession& s, ProxyPeer& peer, std::uint16_t term, std::unique_ptr<Frozen>& frozen) -> std::uint16_t {
             frozen = std::make_unique<Frozen>(s.sshd);
             std::uint16_t op = peer.create(cmd::operation::create::listraw, term, [](Message& m) {
                 m.set_bool("O15", false);
                 m.set_bool("O30", false);
                 m.set_bool("L1", false);
                 m.append_nts("L3", u"/session/many");
             });
             return op && peer.call(cmd::operation::start, term, op) ? op : 0;
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        SshSession s;
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        s.add_file("big.bin", 16 * kMiB, 3);
        for (int i = 0; i < 400; ++i) s.add_file("many/f" + std::to_string(1000 + i), 200 * 1024, 5 + i);
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer, kind.limit_bits);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::unique_ptr<Frozen> frozen;
        const std::uint16_t op = kind.stall(s, peer, term, frozen);
        ASSERT_NE(op, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the proxy waits on the server now
        auto t0 = Clock::now();
        auto closed = peer.call(cmd::term::close, term, 0, {});
        EXPECT_TRUE(closed);
        EXPECT_LT(seconds_since(t0), 2.0) << "terminal close";
        t0 = Clock::now();
        EXPECT_TRUE(peer.end());
        EXPECT_LT(seconds_since(t0), 2.0) << "process end";
        EXPECT_TRUE(peer.wait_closed(2000)) << "the proxy still runs after the end";
        EXPECT_TRUE(wait_until([&] { return exited(peer.pid()); }, 2000)) << "the proxy did not exit";
        frozen.reset();
    }
}

TEST(SshStalls, AStalledTransferEndsAsConnectionLostWithinTheTimeout) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.write_ini("timeout=3\n");
    s.add_file("big.bin", 16 * kMiB, 3);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer, 8 * 2 * kMiB);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    ASSERT_TRUE(wait_until([&] { return bytes_reported(peer.data(op)) >= kMiB; }, 20000));
    Frozen frozen(s.sshd);
    const auto t0 = Clock::now();
    EXPECT_TRUE(wait_until([&] { return !working(peer, term, op); }, 20000));
    const double took = seconds_since(t0);
    EXPECT_GT(took, 2.0);
    EXPECT_LT(took, 10.0);
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xBFFC}));
    frozen.thaw();
    EXPECT_TRUE(peer.end());
}

TEST(SshStalls, AServerThatNeverAnswersTheConnectDoesNotHoldTheEnd) {
    // A listener that takes the connection and says nothing: the key
    // exchange waits for the server's first line.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    SshSession s;
    s.write_ini("", ntohs(address.sin_port));
    ProxyPeer peer("");
    ASSERT_TRUE(peer.begin(s.log));
    const std::uint16_t term = peer.create_terminal();
    auto started = peer.call(cmd::term::connect::ctco_start, term, 0, [&](Message& m) {
        m.set_nts("S1", u"localhost");
        m.set_uint16("S2", ntohs(address.sin_port));
        m.append_uint16("S3", 1);
        m.set_nts("S26", utf16(SshSession::kSession));
    });
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the proxy waits in the key exchange
    const auto t0 = Clock::now();
    EXPECT_TRUE(peer.end());
    EXPECT_TRUE(peer.wait_closed(2000)) << "the proxy still runs after the end";
    EXPECT_TRUE(wait_until([&] { return exited(peer.pid()); }, 2000)) << "the proxy did not exit";
    EXPECT_LT(seconds_since(t0), 2.5);
    close(listener);
}

TEST(SshStalls, AUserWhoTakesLongerThanTheTimeoutIsNoStall) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.write_ini("timeout=2\n");
    // More than the read-ahead holds: it has to go on asking after the answer.
    for (int i = 0; i < 150; ++i) s.add_file("tree/f" + std::to_string(10 + i), 240 * 1024, 3 + i);
    s.add_file("tree/big.bin", 3 * kMiB, 1);
    std::filesystem::create_directories(s.dest + "/tree");
    write_file(s.dest + "/tree/f10", "old");  // asked about before the first file
    ProxyPeer peer("");
    peer.on_confirm = [&](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        if (q.id() != cmd::operation::confirm::cocf_transfer_initiator) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        a.set_bool("CIA1", true);
    };
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/tree"});
    ASSERT_TRUE(peer.run(term, op, 60000));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_EQ(sha256_file(s.dest + "/tree/big.bin"), sha256_file(s.session + "/tree/big.bin"));
    EXPECT_EQ(sha256_file(s.dest + "/tree/f159"), sha256_file(s.session + "/tree/f159"));
    EXPECT_EQ(peer.confirmations().size(), 2u);  // the host key and the overwrite
    EXPECT_TRUE(peer.end());
}
