// What a real SSH server can do to a transfer: stop answering, shrink a file
// while it is read; and the speed limit and the windows listing over SSH.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// Puts a transfer from a real SSH server under trouble and limits: a server that goes silent, a
// file that shrinks before it is read, a speed limit, and a listing in the windows flavour. The
// tests open a terminal through SshSession, start an operation on a ProxyPeer and follow it by its
// reported data until it ends. The two fault tests act on the server's side in the middle of the
// transfer, so they need a rate low enough to leave time for that.
constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace

TEST(SshFaults, AStalledServerStillLetsTheUserAbort) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("big.bin", 16 * kMiB, 3);
    ProxyPeer peer("");
    // The limit is in bits per second: 8 * 4 MiB means 4 MiB/s, so 16 MiB take about four seconds
    // and the server can be stopped well before the end.
    std::uint16_t term = s.open(peer, 8 * 4 * kMiB);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    ASSERT_TRUE(wait_until([&] { return bytes_reported(peer.data(op)) >= kMiB; }, 20000));
    const std::vector<pid_t> server = s.sshd.connection_pids();
    ASSERT_FALSE(server.empty());
    // SIGSTOP freezes the processes but leaves their connection open, so the proxy meets silence
    // and not a closed socket.
    for (pid_t p : server) kill(p, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // what was under way has arrived
    const std::uint64_t before = bytes_reported(peer.data(op));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Proves that the transfer really hangs before the abort is sent; otherwise the test could
    // pass on one that is still moving.
    EXPECT_EQ(bytes_reported(peer.data(op)), before) << "bytes arrived from a stopped server";
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
        m.set_uint16("OOA1", 0x9FFD);
        m.set_bool("OOA2", true);
    }));
    // The server is still stopped here, so the abort can't wait for an answer from it. The time is
    // measured from before the call.
    EXPECT_TRUE(wait_until([&] { return !working(peer, term, op); }, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    // The reason handed over as OOA1 comes back as the reason of the result.
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
    EXPECT_FALSE(std::filesystem::exists(s.dest + "/big.bin"));
    // The stopped processes have to run again before they can finish.
    for (pid_t p : server) kill(p, SIGCONT);
    EXPECT_TRUE(peer.end());
}

TEST(SshFaults, AFileThatShrinksWhileReadFailsAndKeepsNoFinalName) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("a-first.bin", 2 * kMiB, 1);
    s.add_file("b-shrinks.bin", 3 * kMiB, 2);
    ProxyPeer peer("");
    // Slow enough that the second file is still to come when it shrinks.
    std::uint16_t term = s.open(peer, 8 * 2 * kMiB);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/a-first.bin", "/session/b-shrinks.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    // At 256 KiB the first file still has 1.75 MiB to go, close to 0.9 seconds at 2 MiB/s. The
    // second file is cut from 3 MiB to 1 MiB in that time, after the transfer was set up with the
    // old size.
    ASSERT_TRUE(wait_until([&] { return bytes_reported(peer.data(op)) >= 256 * 1024; }, 20000));
    std::filesystem::resize_file(s.session + "/b-shrinks.bin", kMiB);
    ASSERT_TRUE(wait_until([&] { return !working(peer, term, op); }, 20000));
    // One failed file fails the whole operation with that file's reason, yet the file before it is
    // kept complete under its own name.
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA008}));
    bool failed = false;
    for (const auto& e : peer.transfer_events(op))
        if (e.command == 4 && e.flags == 2 && e.path == "b-shrinks.bin") failed = e.reason == 0xA008;
    EXPECT_TRUE(failed);
    EXPECT_EQ(sha256_file(s.dest + "/a-first.bin"), sha256_file(s.session + "/a-first.bin"));
    EXPECT_FALSE(std::filesystem::exists(s.dest + "/b-shrinks.bin"));
    EXPECT_TRUE(peer.end());
}

TEST(SshFaults, SpeedLimitHoldsOverSsh) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("limited.bin", 4 * kMiB, 5);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer, 8 * 2 * kMiB);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/limited.bin"});
    // The clock starts after connecting and creating the transfer, so only the run counts: 4 MiB
    // at 2 MiB/s is 2 seconds, and the bound of 1.5 leaves room for the free first slice.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.run(term, op));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    // 4 MiB at 2 MiB/s, the first slice free.
    EXPECT_GT(seconds, 1.5);
    EXPECT_EQ(sha256_file(s.dest + "/limited.bin"), sha256_file(s.session + "/limited.bin"));
    EXPECT_TRUE(peer.end());
}

TEST(SshFaults, WindowsFlavourListsWithDir) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    // Written before the peer opens its connection, so that the flavour is in place when the proxy
    // looks up the server.
    s.write_ini("flavour=windows\n");
    s.add_file("docs/report 2024.txt", 4321);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create(cmd::operation::create::listraw, term, [](Message& m) {
        m.set_bool("O15", false);
        m.set_bool("O30", false);
        m.set_bool("L1", false);
        m.append_nts("L3", u"\\session\\docs");
    });
    ASSERT_TRUE(peer.run(term, op));
    std::vector<std::string> lines;
    for (const auto& v : peer.data(op))
        if (v.type == zrptpipc::type_id_nts) lines.push_back(utf8(v.text));
    // Looks for a part of a line, so the check does not depend on the rest of it, such as a date.
    // The blanks in front of 4321 belong to the part searched for and pin the right-aligned size
    // column.
    auto has = [&](const std::string& part) {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has(" Directory of S:\\session\\docs"));
    EXPECT_TRUE(has("           4321 report 2024.txt"));
    EXPECT_TRUE(has("<DIR>          ."));
    EXPECT_TRUE(peer.end());
}
