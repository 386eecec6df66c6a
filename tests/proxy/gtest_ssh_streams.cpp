// A big file read on several SSH connections at once: byte-identical for
// any number of streams and sizes that do not fill the last block, the
// extra connections really made (and counted), a proxy killed or stopped
// in the middle resumed byte-identical from its record, and an extra
// connection lost in the middle leaving its blocks to the others; and every
// stream given a server that answers short, stops answering, or cuts a
// reply in its middle.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Fast enough that a big file is still read on every stream (a tenth of a
// second of it is at least 8 MiB), slow enough to act in its middle.
constexpr std::uint64_t kStripedLimit = 100 * kMiB;

// Waits that end as soon as their condition holds: long enough for a build
// under ThreadSanitizer on a busy machine, where the streams move a few MiB/s.
constexpr int kSlowWaitMs = 90000;

std::uint64_t bits(std::uint64_t bytes_per_second) { return bytes_per_second * 8; }

// Stops the transfer as the user does; the seconds until it has ended (a
// large figure when it never did).
double seconds_to_stop(ProxyPeer& peer, std::uint16_t term, std::uint16_t op) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool asked = peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
        m.set_uint16("OOA1", 0x9FFD);
        m.set_bool("OOA2", true);
    }) != nullptr;
    if (!asked || !wait_until([&] { return !working(peer, term, op); }, 10000)) return 1e9;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

TEST(SshStreams, ABigFileArrivesWholeOnAnyNumberOfStreams) {
    struct Case {
        unsigned streams;
        std::uint64_t size;
        std::size_t connections;  // the server's, once the file is in
    } const cases[] = {
        {1, 40 * kMiB + 5, 1},
        {4, 40 * kMiB + 5, 4},   // the last block short
        {3, 64 * kMiB, 3},       // blocks fill the file exactly
        {16, 17 * kMiB, 5},      // more streams asked for than the file has blocks: only those it can use are made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.streams) + " streams, " + std::to_string(c.size) + " bytes");
        SshSession s;
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        s.write_ini("streams=" + std::to_string(c.streams) + "\n");
        s.add_file("big.bin", c.size, 9);
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
        ASSERT_TRUE(peer.run(term, op, kSlowWaitMs));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        EXPECT_EQ(sha256_file(s.dest + "/big.bin"), sha256_file(s.session + "/big.bin"));
        EXPECT_FALSE(std::filesystem::exists(s.dest + "/.part.big.bin"));
        EXPECT_LE(s.sshd.connection_pids().size(), c.connections);
        if (c.streams > 1) {
            EXPECT_GT(s.sshd.connection_pids().size(), 1u) << "no extra connection was made";
        }
        EXPECT_TRUE(peer.end());
    }
}

TEST(SshStreams, KilledOrStoppedInTheMiddleResumesByteIdentical) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "proxy killed" : "transfer stopped");
        SshSession s;
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        s.add_file("big.bin", 96 * kMiB + 77, 4);
        std::string record;
        {
            ProxyPeer peer("");
            std::uint16_t term = s.open(peer, bits(kStripedLimit));
            ASSERT_NE(term, 0) << s.sshd.log();
            std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
            ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
            ASSERT_TRUE(wait_until([&] { return s.sshd.connection_pids().size() > 1; }, kSlowWaitMs));
            ASSERT_TRUE(wait_until([&] { return bytes_reported(peer.data(op)) >= 24 * kMiB; }, kSlowWaitMs));
            if (killed) {
                // Past the record's next write to the disk.
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                kill(peer.pid(), SIGKILL);
                waitpid(peer.pid(), nullptr, 0);
            } else {
                EXPECT_LT(seconds_to_stop(peer, term, op), 1.5);
                EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
            }
            record = record_path(peer.transfer_events(op));
            if (!killed) {
                EXPECT_TRUE(peer.end());
            }
        }
        ASSERT_FALSE(record.empty());
        EXPECT_FALSE(std::filesystem::exists(s.dest + "/big.bin"));
        ASSERT_TRUE(std::filesystem::exists(s.dest + "/.part.big.bin"));
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer);
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"}, record);
        ASSERT_TRUE(peer.run(term, op, kSlowWaitMs));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        // The resume went on from the middle, not from the start.
        auto events = peer.transfer_events(op);
        std::uint64_t first_report = 0;
        for (std::size_t i = 0; i + 1 < events.size() && !first_report; ++i)
            if (events[i].flags == 128 && events[i].path == "big.bin") first_report = events[i + 1].values.at(0);
        EXPECT_GE(first_report, 8 * kMiB);
        EXPECT_EQ(sha256_file(s.dest + "/big.bin"), sha256_file(s.session + "/big.bin"));
        EXPECT_TRUE(peer.end());
    }
}

TEST(SshStreams, AnExtraConnectionLostInTheMiddleLeavesItsBlocksToTheOthers) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("big.bin", 160 * kMiB + 3, 6);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer, bits(kStripedLimit));
    ASSERT_NE(term, 0) << s.sshd.log();
    ASSERT_EQ(s.sshd.connection_pids().size(), 1u);
    const pid_t main_connection = s.sshd.connection_pids().front();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    ASSERT_TRUE(wait_until([&] { return s.sshd.connection_pids().size() == 4; }, kSlowWaitMs));
    ASSERT_TRUE(wait_until([&] { return bytes_reported(peer.data(op)) >= 40 * kMiB; }, kSlowWaitMs));
    ASSERT_LT(bytes_reported(peer.data(op)), 120 * kMiB) << "too late to lose a stream in the middle";
    for (pid_t p : s.sshd.connection_pids())
        if (p != main_connection) {
            kill(p, SIGKILL);
            break;
        }
    ASSERT_TRUE(wait_until([&] { return !working(peer, term, op); }, 30000));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_EQ(sha256_file(s.dest + "/big.bin"), sha256_file(s.session + "/big.bin"));
    EXPECT_TRUE(peer.end());
}

TEST(SshStreams, AMisbehavingServerOnEveryStreamEndsTheFileAsOnOne) {
    struct Case {
        const char* misbehaviour;
        const char* timeout;
        bool abort;  // the user stops it once it hangs
        std::pair<std::uint8_t, std::uint16_t> result;
    } const cases[] = {
        {"short=32768", "30", false, {0, 0}},
        {"stall=5:40", "2", false, {1, 0xBFFC}},
        {"half-read=40", "60", true, {1, 0x9FFD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.misbehaviour);
        SshSession s(std::string("Subsystem sftp ") + VTDL_HOSTILE_SFTP + " " + c.misbehaviour);
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        s.write_ini(std::string("timeout=") + c.timeout + "\n");
        s.add_file("big.bin", 48 * kMiB + 1, 8);
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
        ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
        if (c.abort) {
            std::this_thread::sleep_for(std::chrono::seconds(1));  // every stream waits on its cut reply
            ASSERT_TRUE(working(peer, term, op));
            EXPECT_LT(seconds_to_stop(peer, term, op), 3.0);
        } else {
            EXPECT_TRUE(wait_until([&] { return !working(peer, term, op); }, 30000));
        }
        EXPECT_EQ(peer.result(term, op), c.result);
        if (c.result.second == 0) {
            EXPECT_EQ(sha256_file(s.dest + "/big.bin"), sha256_file(s.session + "/big.bin"));
        } else {
            EXPECT_FALSE(std::filesystem::exists(s.dest + "/big.bin"));
        }
        EXPECT_TRUE(peer.end());
    }
}
