// Every fault of the faults file, each met once: what the client then sees.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The defaults satisfy none of the tests, because run_with returns them untouched when the session
// does not open.
struct FaultRun {
    bool closed = false;            // the pipe ended
    // Stays as it is when the pipe closes, since a closed pipe is not asked for a result.
    std::pair<std::uint8_t, std::uint16_t> result{0xFF, 0xFFFF};
    std::vector<TransferEvent> events;
    bool create_after_ok = false;   // a new operation could still be created
    int mismatches = 0;
};

// One transfer of data/ (4 files) with `fault` in the faults file.
FaultRun run_with(ServerTree& tree, const std::string& fault, std::uint64_t limit_bits = ~0ull) {
    // The fault has to be in the file before the peer is made: no-pipe, for one, shows already at
    // connecting.
    tree.set_faults(fault + "\n");
    FaultRun out;
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, limit_bits);
    if (!term) return out;
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"});
    auto start = peer.call(cmd::operation::start, term, op);
    // Polls for at most 1000 rounds with 10 ms sleeps, so a transfer that never finishes is given
    // up after about ten seconds of sleeping. Without an answer to start there is no polling at
    // all.
    for (int i = 0; start && i < 1000 && !peer.wait_closed(0); ++i) {
        auto w = peer.call(cmd::operation::is_working, term, op, {});
        bool working = false;
        // The comma operator fills working first and then tests it; the return value of get_bool
        // is dropped. A missing answer ends the polling too.
        if (!w || (w->get_bool("OW1", &working), !working)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more wait, so that a pipe just going down counts as closed before the calls below need
    // it.
    out.closed = peer.wait_closed(300);
    if (!out.closed) {
        out.result = peer.result(term, op);
        peer.release(term, op);
        // The finished operation is released first, then a new one is tried on the same terminal;
        // an id other than 0 means it was accepted.
        out.create_after_ok = peer.create(cmd::operation::create::pwd, term, [](Message& m) {
            m.set_bool("PW1", true);
            m.set_bool("PW2", false);
        }) != 0;
        peer.end();
    }
    out.events = peer.transfer_events(op);
    out.mismatches = peer.sequence_mismatches();
    return out;
}

// The first event with command 4 and flags 2 for this path decides: another reason there gives
// false, and later events are not looked at.
bool has_failed(const FaultRun& r, const std::string& name, std::uint16_t reason) {
    for (const auto& e : r.events)
        if (e.command == 4 && e.flags == 2 && e.path == name) return e.reason == reason;
    return false;
}

class Faults : public ::testing::Test {
protected:
    // Together 4 MiB and 3000 bytes, so a threshold of 1 MiB is crossed with most of the data
    // still to come.
    void SetUp() override {
        tree.add_file("data/a.txt", 1000, 1);
        tree.add_file("data/b.bin", 3 * kMiB, 2);
        tree.add_file("data/c.txt", 2000, 3);
        tree.add_file("data/d.bin", kMiB, 4);
    }
    void TearDown() override { EXPECT_EQ(tree.faults(), "") << "a fault was not used up"; }
    ServerTree tree;
};

}  // namespace

TEST_F(Faults, DropAfterEndsTheOperationAndDisconnects) {
    FaultRun r = run_with(tree, "drop-after=" + std::to_string(kMiB));
    ASSERT_FALSE(r.closed);
    EXPECT_EQ(r.result, std::make_pair(std::uint8_t{1}, std::uint16_t{0xBFFC}));
    ASSERT_FALSE(r.events.empty());
    // Folds both fields into one number, here 4 * 256 + 4 = 1028, so a single comparison checks
    // the pair.
    EXPECT_EQ(r.events.back().command * 256 + r.events.back().flags, 4u * 256 + 4);
    EXPECT_FALSE(r.create_after_ok);
}

// The result is not compared: with the pipe gone, run_with leaves it at its default.
TEST_F(Faults, CrashAfterLeavesTheSocketBroken) {
    FaultRun r = run_with(tree, "crash-after=" + std::to_string(kMiB));
    EXPECT_TRUE(r.closed);
    EXPECT_FALSE(std::filesystem::exists(tree.dest + "/data/d.bin"));
}

TEST_F(Faults, FailNamesOneFile) {
    FaultRun r = run_with(tree, "fail=data/c.txt:0xA008");
    EXPECT_TRUE(has_failed(r, "data/c.txt", 0xA008));
    EXPECT_EQ(r.result, std::make_pair(std::uint8_t{1}, std::uint16_t{0xA008}));
    EXPECT_FALSE(std::filesystem::exists(tree.dest + "/data/c.txt"));
    // One failed file gives the whole operation its reason, yet the others must still arrive
    // intact.
    EXPECT_EQ(sha256_file(tree.dest + "/data/d.bin"), sha256_file(tree.session + "/data/d.bin"));
}

TEST_F(Faults, StallPausesEventsButNotTheAnswers) {
    tree.set_faults("stall=800\n");
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"});
    // Taken before start, so the 800 ms pause lies wholly inside the measured time.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    double slowest = 0;
    for (;;) {
        auto q0 = std::chrono::steady_clock::now();
        auto w = peer.call(cmd::operation::is_working, term, op);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - q0).count());
        bool working = false;
        ASSERT_TRUE(w);
        w->get_bool("OW1", &working);
        if (!working) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.8);
    // A pause that blocked the pipe would hold one is_working call for about 0.8 s, well above
    // this limit.
    EXPECT_LT(slowest, 0.5);  // the pipe kept being served during the pause
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_TRUE(peer.end());
}

TEST_F(Faults, GarbageAfterBreaksTheClientsReceiver) {
    FaultRun r = run_with(tree, "garbage-after=1");
    EXPECT_TRUE(r.closed);
}

TEST_F(Faults, BadSeqGivesOneWrongSequenceNumber) {
    FaultRun r = run_with(tree, "bad-seq");
    // The peer counts the wrong number and carries on, so the transfer itself still has to
    // succeed.
    EXPECT_EQ(r.mismatches, 1);
    EXPECT_EQ(r.result, std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
}

TEST_F(Faults, BusyAndKeyChangeAtConnect) {
    for (const char* fault : {"busy", "key-change"}) {
        tree.set_faults(std::string(fault) + "\n");
        ProxyPeer peer(tree.root);
        bool asked = false;
        // Must be set before connect, which is when the question arrives; asked is captured by
        // reference and checked after it.
        peer.on_confirm = [&](const Message& q, Message& a) {
            asked = true;
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        };
        ASSERT_TRUE(peer.begin(tree.log));
        std::uint16_t term = peer.create_terminal();
        std::uint16_t reason = peer.connect(term, ServerTree::kSession);
        if (std::string(fault) == "busy") {
            EXPECT_EQ(reason, 0xB001);
        } else {
            EXPECT_EQ(reason, 0);
            EXPECT_TRUE(asked);
        }
        peer.end();
    }
}

TEST_F(Faults, NoPipeNeverMakesTheSocket) {
    tree.set_faults("no-pipe\n");
    ProxyPeer peer(tree.root, 1500);
    EXPECT_FALSE(peer.connected());
    // The proxy process was started all the same; what is missing is the connection to it.
    EXPECT_GT(peer.pid(), 0);
}
