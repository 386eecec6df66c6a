// A whole client conversation with the proxy over its pipe, for a unix and a
// windows flavoured server: begin, terminal, connect, probe, working
// directory, listings, a transfer, result, release, close and end.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include "platform/process.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// The status stays -1 if the operation could not be created or run, or sent no status. A received
// status is 0 to 65535, so the two cannot be confused.
struct Listed {
    std::vector<std::string> lines;
    int status = -1;
};

// Takes one listing through create, run, data, result and release, so callers have nothing to
// clean up. An empty path leaves L3 out of the request altogether.
Listed listing(ProxyPeer& peer, std::uint16_t term, const std::string& path, bool probe) {
    std::uint16_t op = peer.create(cmd::operation::create::listraw, term, [&](Message& m) {
        m.set_bool("O15", false);
        m.set_bool("O30", false);
        m.set_bool("L1", probe);
        if (!path.empty()) m.append_nts("L3", utf16(path));
    });
    Listed out;
    if (!op || !peer.run(term, op)) return out;
    auto values = peer.data(op);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& v = values[i];
        if (v.type != zrptpipc::type_id_uint32) continue;
        // The top byte, the next byte and the low 16 bits are separate parts: 0x01100002 splits
        // into c = 1, f = 0x10 and a status of 2.
        unsigned c = static_cast<unsigned>(v.number >> 24), f = static_cast<unsigned>((v.number >> 16) & 0xFF);
        EXPECT_EQ(c, 1u);
        if (f == 0x10) out.status = static_cast<int>(v.number & 0xFFFF);
        // The marker comes first and the text is the value after it, so a marker at the very end
        // has no line. One trailing newline is removed.
        if (f == 0x01 && i + 1 < values.size()) {
            std::string line = utf8(values[i + 1].text);
            EXPECT_FALSE(line.empty());
            if (!line.empty() && line.back() == '\n') line.pop_back();
            out.lines.push_back(line);
        }
    }
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_TRUE(peer.release(term, op));
    return out;
}

// Gives false for an empty listing, so a check that no line matches also passes when nothing was
// listed.
bool any_line(const Listed& l, const std::function<bool(const std::string&)>& pred) {
    for (const auto& line : l.lines)
        if (pred(line)) return true;
    return false;
}

// The sizes are compared first, because the subtraction would wrap around for a string shorter
// than the tail.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Conversation : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Runs one conversation in the order the protocol needs, with each stage using the terminal from
// the stage before. The files made at the start fix the numbers checked later: 102400 + 10 + 3000
// + 0 = 105410 bytes in four files under trip, and 77 bytes in readme.md.
TEST_P(Conversation, RunsFromBeginToEnd) {
    const bool win = GetParam() == "windows";
    ServerTree tree(GetParam());
    tree.add_file("trip/photos/a.jpg", 100 * 1024, 1);
    tree.add_file("trip/photos/b c.txt", 10, 2);
    tree.add_file("trip/two  spaces.txt", 3000, 3);
    tree.add_file("trip/notes.txt", 0, 4);
    tree.add_file("readme.md", 77, 5);
    std::filesystem::create_directories(tree.session + "/trip/empty");
    std::filesystem::create_directories(tree.session + "/locked/inner");
    ASSERT_EQ(symlink("trip/notes.txt", (tree.session + "/link.txt").c_str()), 0);
    // With mode 0 an ordinary user cannot read the folder, which gives the listing below a failure
    // other than a missing path.
    chmod((tree.session + "/locked").c_str(), 0);

    ProxyPeer peer(tree.root);
    ASSERT_TRUE(peer.connected());
    peer.on_confirm = [](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
    };
    ASSERT_TRUE(peer.begin(tree.log));
    std::uint16_t term = peer.create_terminal();
    ASSERT_NE(term, 0);
    ASSERT_EQ(peer.connect(term, ServerTree::kSession), 0);

    // The connect events, in their order, on op id 0.
    std::vector<unsigned> namings;
    // Keeps only markers whose low 16 bits are zero, and drops those with a top byte of 6: the
    // statistics come by the clock and would upset the order.
    for (const auto& v : peer.data(0))
        if (v.type == zrptpipc::type_id_uint32 && (v.number >> 24) != 6 && (v.number & 0xFFFF) == 0 &&
            (v.number >> 16) != 0)
            namings.push_back(static_cast<unsigned>(v.number >> 16));
    std::vector<unsigned> expected = {0x0380, 0x0340, 0x0304, 0x0308, 0x1380, 0x1340};
    ASSERT_GE(namings.size(), expected.size());
    // Only the first six are compared, so further events may follow them.
    EXPECT_EQ(std::vector<unsigned>(namings.begin(), namings.begin() + 6), expected);
    EXPECT_EQ(peer.confirmations(), std::vector<std::uint32_t>{cmd::term::confirm::ctcf_known_host});

    // Probe and working directory.
    Listed probe = listing(peer, term, "", true);
    // A probe returns the name of the listing command as its single line, which tells the two
    // flavours apart.
    EXPECT_EQ(probe.lines, std::vector<std::string>{win ? "dir" : "ls"});
    EXPECT_EQ(probe.status, 0);
    std::uint16_t pwd = peer.create(cmd::operation::create::pwd, term, [](Message& m) {
        m.set_bool("PW1", true);
        m.set_bool("PW2", false);
    });
    ASSERT_TRUE(peer.run(term, pwd));
    auto pwd_data = peer.data(pwd);
    ASSERT_FALSE(pwd_data.empty());
    EXPECT_EQ(utf8(pwd_data.back().text), "/session");
    EXPECT_TRUE(peer.release(term, pwd));

    // Listings: what must appear for each folder.
    struct Case {
        std::string path;
        bool ok;
        std::function<bool(const std::string&)> line;
    };
    // Each predicate has to match at least one line of its listing. Failed listings must explain
    // themselves in a line as well as through the status, and a path that climbs above /session
    // fails like a missing one. The windows flavour also takes backslashes.
    const std::vector<Case> cases = {
        {"/session", true, [&](const std::string& l) { return win ? l.find("<DIR>") != std::string::npos && ends_with(l, " trip") : l[0] == 'd' && ends_with(l, " trip"); }},
        {"/session", true, [&](const std::string& l) { return win ? ends_with(l, " link.txt") : l[0] == 'l' && ends_with(l, " link.txt -> trip/notes.txt"); }},
        {win ? "\\session\\trip" : "/session/trip", true, [](const std::string& l) { return ends_with(l, " two  spaces.txt") && l.find(" 3000 ") != std::string::npos; }},
        {"/session/trip/photos", true, [](const std::string& l) { return ends_with(l, " b c.txt"); }},
        {"/session/missing", false, [&](const std::string& l) { return l.rfind(win ? "dir: cannot" : "ls: cannot", 0) == 0; }},
        {"/session/locked", false, [&](const std::string& l) { return l.rfind(win ? "dir: cannot" : "ls: cannot", 0) == 0; }},
        {"/session/../..", false, [&](const std::string& l) { return l.rfind(win ? "dir: cannot" : "ls: cannot", 0) == 0; }},
    };
    for (const auto& c : cases) {
        // Permissions do not keep root out.
        if (c.path == "/session/locked" && geteuid() == 0) continue;
        Listed l = listing(peer, term, c.path, false);
        EXPECT_EQ(l.status == 0, c.ok) << c.path;
        EXPECT_TRUE(any_line(l, c.line)) << c.path;
        // Paths are shown under /session, so the real folder name must not appear in any line.
        EXPECT_FALSE(any_line(l, [](const std::string& s) { return s.find(ServerTree::kSession) != std::string::npos; }));
    }
    if (!win) {
        Listed top = listing(peer, term, "/session", false);
        EXPECT_TRUE(any_line(top, [](const std::string& l) { return l.rfind("total", 0) == 0; }));
    }

    // Transfer of a tree and a file.
    std::uint16_t op = peer.create(cmd::operation::create::transfer, term, [&](Message& m) {
        m.set_bool("O15", true);
        m.set_nts("T29", utf16(tree.dest));
        m.set_nts("T30", u"localhost");
        m.set_uint16("T31", 4022);
        // Appending twice under T32 gives two sources, and their order decides the order of the
        // batches and files below.
        m.append_nts("T32", win ? u"\\session\\trip" : u"/session/trip");
        m.append_nts("T32", u"/session/readme.md");
        m.set_bool("T125", true);
        m.set_uint32("T2", 12);
        m.set_uint32("T3", 22);
    });
    ASSERT_NE(op, 0);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    auto events = peer.transfer_events(op);
    // The expected order is by name within the tree, going down into photos before two
    // spaces.txt, and then the second source.
    const std::vector<std::string> files = {"trip/notes.txt", "trip/photos/a.jpg", "trip/photos/b c.txt",
                                            "trip/two  spaces.txt", "readme.md"};
    // Files accepted (a batch per source), folders accepted, listed, record
    // path, then per file.
    ASSERT_GE(events.size(), 5u);
    // Joins command and flags into one number, so a single comparison covers both: 20 * 256 + 128
    // is 5248.
    EXPECT_EQ(events[0].command * 256 + events[0].flags, 20u * 256 + 128);
    // Leaves out the last name, readme.md, which belongs to the second source and comes in its own
    // batch.
    EXPECT_EQ(events[0].names, std::vector<std::string>(files.begin(), files.end() - 1));
    EXPECT_EQ(events[0].values, (std::vector<std::uint64_t>{105410, 105410, 4}));
    EXPECT_EQ(events[1].command * 256 + events[1].flags, 20u * 256 + 128);
    EXPECT_EQ(events[1].names, std::vector<std::string>{"readme.md"});
    EXPECT_EQ(events[1].values, (std::vector<std::uint64_t>{77, 77, 1}));
    EXPECT_EQ(events[2].command * 256 + events[2].flags, 20u * 256 + 64);
    EXPECT_EQ(events[2].values, (std::vector<std::uint64_t>{3, 1}));  // trip, trip/empty, trip/photos
    EXPECT_EQ(events[3].command * 256 + events[3].flags, 20u * 256 + 8);
    // The sum over both sources: 105410 + 77.
    EXPECT_EQ(events[3].values, (std::vector<std::uint64_t>{105487, 105487}));
    EXPECT_EQ(events[4].command * 256 + events[4].flags, 20u * 256 + 4);
    EXPECT_EQ(events[4].path.rfind(tree.logdir + "/records/", 0), 0u);
    std::size_t i = 5;
    // Each file has to show a start with flags 128, any number of data events with 32 and an end
    // with 64, before the next file begins. The empty notes.txt passes without data events, since
    // its sum and its size are both 0.
    for (const auto& f : files) {
        ASSERT_LT(i, events.size());
        EXPECT_EQ(events[i].flags, 128u);
        EXPECT_EQ(events[i].path, f);
        // at() throws on an event without values, which fails the test instead of reading past the
        // end.
        std::uint64_t size = events[i].values.at(0), bytes = 0;
        ++i;
        while (i < events.size() && events[i].flags == 32) bytes += events[i++].values.at(0);
        EXPECT_EQ(bytes, size) << f;
        ASSERT_LT(i, events.size());
        EXPECT_EQ(events[i].flags, 64u);
        EXPECT_EQ(events[i].path, f);
        ++i;
        EXPECT_EQ(sha256_file(tree.dest + "/" + f), sha256_file(tree.session + "/" + f)) << f;
    }
    // Exactly one event may remain after the last file, the closing one checked next.
    ASSERT_EQ(i + 1, events.size());
    EXPECT_EQ(events[i].command * 256 + events[i].flags, 4u * 256 + 8);
    EXPECT_TRUE(std::filesystem::is_directory(tree.dest + "/trip/empty"));
    // Looks through the whole destination, since a leftover partial file could lie in any
    // subfolder.
    for (auto& e : std::filesystem::recursive_directory_iterator(tree.dest))
        EXPECT_EQ(e.path().filename().string().rfind(".part.", 0), std::string::npos) << e.path();
    // Nothing we create is executable.
    struct stat st;
    ASSERT_EQ(stat((tree.dest + "/readme.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_TRUE(peer.release(term, op));

    auto close = peer.call(cmd::term::close, term);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->result(), 0);
    EXPECT_TRUE(peer.end());
    EXPECT_TRUE(peer.wait_closed(5000));
    // The session identifier never reaches the log.
    std::string log = read_file(tree.log);
    // Without this an empty log would pass the next check and prove nothing.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(log.find(ServerTree::kSession), std::string::npos);
}

// Each value becomes the parameter that picks the server flavour, so the whole conversation runs
// once for each.
INSTANTIATE_TEST_SUITE_P(Flavours, Conversation, ::testing::Values("unix", "windows"));

TEST(ProxyStart, BannerAndUsage) {
    auto banner = platform::run_and_capture(staged_proxy(), {"--version"}, std::chrono::seconds(5));
    ASSERT_TRUE(banner);
    EXPECT_EQ(*banner, std::string("zrp-terminal-proxy 1.0.0 / ZRP 5.0.1 RoMT 3.2 (x86_64)\n") +
                           OpenSSL_version(OPENSSL_VERSION) + "\n");
    // An unknown option must make the run count as failed, so that no output is returned.
    EXPECT_FALSE(platform::run_and_capture(staged_proxy(), {"--bogus"}, std::chrono::seconds(5)));
}

TEST(ProxyStart, RequestsBeforeBeginAreRefusedAndEveryRequestIsAnswered) {
    ServerTree tree;
    ProxyPeer peer(tree.root);
    ASSERT_TRUE(peer.connected());
    // Sent before begin on purpose: the proxy must answer with a non-zero result instead of
    // staying silent, and must still accept the begin that follows.
    auto early = peer.call(cmd::term::create);
    ASSERT_TRUE(early);
    EXPECT_NE(early->result(), 0);
    ASSERT_TRUE(peer.begin(tree.log));
    std::uint16_t term = peer.create_terminal();
    // Operations before a connect, and of unknown ids, are refused in order.
    auto pwd = peer.call(cmd::operation::create::pwd, term);
    ASSERT_TRUE(pwd);
    EXPECT_NE(pwd->result(), 0);
    // No operation was created in this terminal, so 42 cannot be a valid id.
    auto missing = peer.call(cmd::operation::get_result, term, 42);
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->result(), 0);
    EXPECT_TRUE(peer.end());
}
