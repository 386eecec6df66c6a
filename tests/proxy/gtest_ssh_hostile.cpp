// The proxy against an SFTP server that misbehaves (a small server of the
// tests, given to a real sshd as its sftp subsystem): short reads, sizes
// that lie, garbage attributes, replies with the wrong id or too many bytes,
// names and owners no server should give, a directory read that never ends,
// and a server that stops answering at each kind of request. Whatever it
// does, the proxy ends what it was asked within the timeout, never reports a
// file that did not arrive as ended and keeps answering the client.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include "proxy/ListingFormatter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string sftp_subsystem(const std::string& misbehaviour) {
    return std::string("Subsystem sftp ") + VTDL_HOSTILE_SFTP + " " + misbehaviour;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Outcome {
    std::pair<std::uint8_t, std::uint16_t> result{0xFF, 0xFFFF};
    std::map<std::string, std::uint16_t> failed;
    std::set<std::string> ended;
    double seconds = 0;
};

Outcome transfer(SshSession& s, ProxyPeer& peer, std::uint16_t term, const std::vector<std::string>& sources) {
    Outcome out;
    const auto t0 = Clock::now();
    std::uint16_t op = peer.create_transfer(term, s.dest, sources);
    if (!op || !peer.run(term, op, 60000)) return out;
    out.seconds = seconds_since(t0);
    out.result = peer.result(term, op);
    for (const auto& e : peer.transfer_events(op)) {
        if (e.command == 4 && e.flags == 2) out.failed[e.path] = e.reason;
        if (e.command == 4 && e.flags == 64) out.ended.insert(e.path);
    }
    return out;
}

// The session of every case: big files read on their own, small ones fetched ahead.
void add_tree(SshSession& s) {
    s.add_file("tree/big.bin", 1024 * 1024 + 5, 1);
    s.add_file("tree/second.bin", 700 * 1024, 2);
    s.add_file("tree/small-a.txt", 100 * 1024 + 3, 3);
    s.add_file("tree/small-b.txt", 5000, 4);
}

const char* const kTreeFiles[] = {"tree/big.bin", "tree/second.bin", "tree/small-a.txt", "tree/small-b.txt"};

// The tree in the session and a connected terminal; 0 when that failed.
std::uint16_t open_tree(SshSession& s, ProxyPeer& peer, const std::string& ini_keys = {}) {
    if (!s.sshd.running()) return 0;
    if (!ini_keys.empty()) s.write_ini(ini_keys);
    add_tree(s);
    return s.open(peer);
}

// A file that did not arrive whole is neither ended nor under its final name.
void expect_only_whole_files(const SshSession& s, const Outcome& o) {
    for (const char* f : kTreeFiles) {
        if (!o.ended.count(f)) {
            EXPECT_FALSE(fs::exists(s.dest + "/" + f)) << f;
            continue;
        }
        EXPECT_EQ(sha256_file(s.dest + "/" + f), sha256_file(s.session + "/" + f)) << f;
    }
}

}  // namespace

TEST(HostileSftp, ShortReadsAreAskedForAgainAndArriveWhole) {
    for (const char* misbehaviour : {"short=777", "short=32768"}) {
        SCOPED_TRACE(misbehaviour);
        SshSession s(sftp_subsystem(misbehaviour));
        ProxyPeer peer("");
        const std::uint16_t term = open_tree(s, peer);
        ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
        const Outcome o = transfer(s, peer, term, {"/session/tree"});
        EXPECT_EQ(o.result, std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        EXPECT_LT(o.seconds, 20.0);
        for (const char* f : kTreeFiles) {
            EXPECT_TRUE(o.ended.count(f)) << f;
            EXPECT_EQ(sha256_file(s.dest + "/" + f), sha256_file(s.session + "/" + f)) << f;
        }
        EXPECT_TRUE(peer.end());
    }
}

TEST(HostileSftp, LiesGarbageAndOversizedRepliesFailTheFilesNotTheProxy) {
    struct Case {
        const char* misbehaviour;
        std::set<std::uint16_t> reasons;  // what the files may fail with
    };
    const Case cases[] = {
        {"lying-sizes", {0xA008}},
        {"garbage-attrs", {0xA001, 0xA003, 0xA008, 0xBFFC}},
        {"oversized", {0xA008, 0xBFFC}},
        {"wrong-ids", {0xA008, 0xBFFC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misbehaviour);
        SshSession s(sftp_subsystem(c.misbehaviour));
        ProxyPeer peer("");
        const std::uint16_t term = open_tree(s, peer, "timeout=2\n");
        ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
        const Outcome o = transfer(s, peer, term, {"/session/tree"});
        EXPECT_EQ(o.result.first, 1);
        EXPECT_TRUE(c.reasons.count(o.result.second)) << std::hex << o.result.second;
        EXPECT_LT(o.seconds, 15.0);
        expect_only_whole_files(s, o);
        for (const auto& [name, why] : o.failed) EXPECT_TRUE(c.reasons.count(why)) << name << " " << std::hex << why;
        // Still answering.
        auto w = peer.call(cmd::term::abort, term, 0, [](Message& m) { m.set_uint16("TA1", 0x9FFD); });
        EXPECT_TRUE(w);
        EXPECT_TRUE(peer.end());
    }
}

TEST(HostileSftp, NamesAndOwnersNoServerShouldGiveNeverReachALineOrLeaveTheDestination) {
    SshSession s(sftp_subsystem("names"));
    ProxyPeer peer("");
    const std::uint16_t term = open_tree(s, peer);
    ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
    const Listed l = listing(peer, term, "/session/tree");
    EXPECT_EQ(l.status, 0);
    std::size_t files = 0;
    for (const auto& line : l.lines) {
        EXPECT_TRUE(proxy::ListingFormatter::is_listable(line)) << line;
        EXPECT_EQ(line.find("a/b"), std::string::npos) << line;
        files += line.rfind("-", 0) == 0;
    }
    EXPECT_GE(files, 4u);
    // Left out, never silently: "a/b" and the two names with control characters.
    EXPECT_NE(s.log_text().find("listing: 3 names left out"), std::string::npos) << s.log_text();
    const Outcome o = transfer(s, peer, term, {"/session/tree"});
    EXPECT_EQ(o.result.first, 1);
    for (const char* f : kTreeFiles) EXPECT_EQ(sha256_file(s.dest + "/" + f), sha256_file(s.session + "/" + f)) << f;
    // Only the session's own files, nothing beside or above the destination.
    std::set<std::string> written;
    for (auto& e : fs::recursive_directory_iterator(s.dest)) written.insert(fs::relative(e.path(), s.dest).string());
    EXPECT_EQ(written, (std::set<std::string>{"tree", "tree/big.bin", "tree/second.bin", "tree/small-a.txt",
                                               "tree/small-b.txt"}));
    EXPECT_FALSE(fs::exists(s.base + "/b"));
    // Names that cannot be written here fail as such; a name cut at its NUL
    // names nothing on the server.
    for (const auto& [name, why] : o.failed) EXPECT_TRUE(why == 0xA003 || why == 0xA001) << name << " " << std::hex << why;
    EXPECT_GE(o.failed.size(), 3u);
    EXPECT_TRUE(peer.end());
}

TEST(HostileSftp, ADirectoryReadThatNeverEndsIsCutOff) {
    SshSession s(sftp_subsystem("endless-dir"));
    ProxyPeer peer("");
    const std::uint16_t term = open_tree(s, peer);
    ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
    const Listed l = listing(peer, term, "/session/tree");
    EXPECT_EQ(l.status, 2);
    ASSERT_FALSE(l.lines.empty());
    EXPECT_NE(l.lines.back().find("reading directory"), std::string::npos) << l.lines.back();
    const Outcome o = transfer(s, peer, term, {"/session/tree"});
    EXPECT_EQ(o.result.first, 1);
    EXPECT_TRUE(o.ended.empty());
    EXPECT_TRUE(peer.end());
}

TEST(HostileSftp, AServerThatStopsAnsweringAtAnyKindOfRequestEndsAsConnectionLost) {
    // Request types: 3 open, 5 read, 7 lstat, 8 fstat, 11 opendir, 12 readdir,
    // 16 realpath, 17 stat; ":1" lets the connect's own request through.
    // "half-read": a reply cut off in its middle, the library waiting for its rest.
    for (const char* stall : {"stall=3", "stall=5", "stall=7:1", "stall=8", "stall=11", "stall=12", "stall=16:1",
                              "half-read=2"}) {
        SCOPED_TRACE(stall);
        SshSession s(sftp_subsystem(stall));
        ProxyPeer peer("");
        const std::uint16_t term = open_tree(s, peer, "timeout=2\n");
        ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
        const Outcome o = transfer(s, peer, term, {"/session/tree"});
        EXPECT_EQ(o.result, std::make_pair(std::uint8_t{1}, std::uint16_t{0xBFFC}));
        EXPECT_LT(o.seconds, 15.0);
        expect_only_whole_files(s, o);
        const auto t0 = Clock::now();
        EXPECT_TRUE(peer.end());
        EXPECT_LT(seconds_since(t0), 2.0);
    }
    // The connect's own request.
    SshSession s(sftp_subsystem("stall=16"));
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.write_ini("timeout=2\n");
    ProxyPeer peer("");
    const auto t0 = Clock::now();
    EXPECT_EQ(s.open(peer), 0);
    EXPECT_LT(seconds_since(t0), 15.0);
    EXPECT_TRUE(peer.end());
}

TEST(HostileSftp, AReplyCutOffInItsMiddleStillLetsTheUserAbortAtOnce) {
    SshSession s(sftp_subsystem("half-read=2"));
    ProxyPeer peer("");
    // A long stall timeout: the abort, not the timeout, has to end it.
    const std::uint16_t term = open_tree(s, peer, "timeout=60\n");
    ASSERT_NE(term, 0) << s.sshd.log() << s.log_text();
    const std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/tree/big.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the cut reply has come and the rest waits
    ASSERT_TRUE(working(peer, term, op));
    const auto t0 = Clock::now();
    ASSERT_TRUE(peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
        m.set_uint16("OOA1", 0x9FFD);
        m.set_bool("OOA2", true);
    }));
    EXPECT_TRUE(wait_until([&] { return !working(peer, term, op); }, 10000));
    EXPECT_LT(seconds_since(t0), 3.0);
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
    EXPECT_FALSE(fs::exists(s.dest + "/tree/big.bin"));
    EXPECT_TRUE(peer.end());
}
