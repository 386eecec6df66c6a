// Listings and transfers from a real OpenSSH server started by the test:
// ls lines that read back to the server's files, a tree byte-identical,
// links that leave the session, abort and resume, and a connection killed
// in the middle of a file and resumed by the next proxy.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// One `ls -al --full-time` line read back: type, size, time and name.
struct LsLine {
    char type = '?';
    std::uint64_t size = 0;
    std::string date, time, name, target;
};

// Eight fields split at whitespace come first: mode, links, owner, group, size, date, time and
// zone. What follows is the name, so a line cut short or without a number as its size returns
// false.
bool parse_ls(const std::string& line, LsLine& out) {
    std::istringstream in(line);
    std::string mode, links, owner, group, zone;
    if (!(in >> mode >> links >> owner >> group >> out.size >> out.date >> out.time >> zone)) return false;
    out.type = mode[0];
    // Reading the zone stops at the space behind it. Taking just that one character and then the
    // whole rest keeps blanks inside or at the start of a name, where another >> would cut "two
    // spaces.txt" at "two".
    in.get();  // the one space before the name
    std::string rest;
    std::getline(in, rest);
    // Only a link's line carries its target after " -> ".
    const auto arrow = out.type == 'l' ? rest.rfind(" -> ") : std::string::npos;
    // Without an arrow the position is npos and substr takes the whole rest. For "link -> two
    // spaces.txt" the arrow is at 4: the name is the first 4 characters and the target starts at
    // 8, past the four characters of the arrow.
    out.name = rest.substr(0, arrow);
    if (arrow != std::string::npos) out.target = rest.substr(arrow + 4);
    return true;
}

// Gives the time in the form of the ls date and time columns, to whole seconds and in the test
// process's time zone. It uses lstat, so a link gives its own time and not its target's; a path
// that can't be looked up gives an empty string, which matches no listed time.
std::string local_time_of(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

bool wait_working_false(ProxyPeer& peer, std::uint16_t term, std::uint16_t op, int ms) {
    return wait_until([&] { return !working(peer, term, op); }, ms);
}

// Starts a transfer of `sources` and waits until `bytes` were reported.
bool start_and_wait_for(ProxyPeer& peer, std::uint16_t term, std::uint16_t op, std::uint64_t bytes) {
    // The operation must already exist from create_transfer; this call just starts it.
    if (!peer.call(cmd::operation::start, term, op)) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count is looked at before the deadline, every 10 ms, so a transfer that stalls or ends
    // short of the wanted bytes returns false after about 20 seconds instead of hanging the test.
    while (bytes_reported(peer.data(op)) < bytes)
        if (std::chrono::steady_clock::now() > deadline) return false;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// Limits are handed to open in bits per second: 4 MiB a second becomes 4194304 * 8 = 33554432.
std::uint64_t bits(std::uint64_t bytes_per_second) { return bytes_per_second * 8; }

}  // namespace

// Builds a folder with awkward names, lists it through the proxy, parses the lines back and
// compares them with what was created and with lstat on the local files. Then it lists paths that
// must work or be refused on the same terminal.
TEST(SshListing, LinesReadBackToTheServersFiles) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("docs/two  spaces.txt", 3000);
    s.add_file("docs/Grüße ñ 日本.txt", 1234);
    // A regular file whose name holds the arrow text; it must come back whole, with no target
    // split off.
    s.add_file("docs/a -> b.txt", 77);
    std::filesystem::create_directories(s.session + "/docs/empty");
    std::filesystem::create_symlink("two  spaces.txt", s.session + "/docs/link");
    std::filesystem::create_symlink("/etc/passwd", s.session + "/docs/outside");
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();

    Listed l = listing(peer, term, "/session/docs");
    EXPECT_EQ(l.status, 0);
    ASSERT_FALSE(l.lines.empty());
    // rfind with start 0 can match only at the beginning, so this is a prefix test. The total line
    // is not an entry, which is why the loop below starts at 1.
    EXPECT_EQ(l.lines[0].rfind("total ", 0), 0u);
    std::map<std::string, LsLine> by_name;
    for (std::size_t i = 1; i < l.lines.size(); ++i) {
        LsLine e;
        ASSERT_TRUE(parse_ls(l.lines[i], e)) << l.lines[i];
        by_name[e.name] = e;
    }
    struct Expect {
        std::string name;
        char type;
        std::uint64_t size;
        std::string target;
    };
    // The size of a link is the length of its target's text: "two  spaces.txt" has 15 characters
    // and "/etc/passwd" has 11.
    const Expect expected[] = {
        {"two  spaces.txt", '-', 3000, ""}, {"Grüße ñ 日本.txt", '-', 1234, ""}, {"a -> b.txt", '-', 77, ""},
        {"empty", 'd', 0, ""},             {"link", 'l', 15, "two  spaces.txt"}, {"outside", 'l', 11, "/etc/passwd"},
        {".", 'd', 0, ""},                 {"..", 'd', 0, ""},
    };
    // The count catches a name that should not be listed, the loop below one that is missing.
    // Together they ask for exactly these eight, "." and ".." included.
    EXPECT_EQ(by_name.size(), std::size(expected));
    for (const auto& x : expected) {
        // This has to stop the test before the lookup by index, which would insert an empty entry
        // for a missing name.
        ASSERT_TRUE(by_name.count(x.name)) << x.name;
        const LsLine& e = by_name[x.name];
        EXPECT_EQ(e.type, x.type) << x.name;
        // A folder's own size depends on the file system, so the 0 in the table is not compared.
        if (x.type != 'd') {
            EXPECT_EQ(e.size, x.size) << x.name;
        }
        EXPECT_EQ(e.target, x.target) << x.name;
        if (x.name != "..") {
            // The time column carries fractions of a second after HH:MM:SS; its first 8 characters
            // are what local_time_of gives.
            EXPECT_EQ(e.date + " " + e.time.substr(0, 8), local_time_of(s.session + "/docs/" + x.name)) << x.name;
        }
    }
    // Folders first, as --group-directories-first prints them.
    LsLine first;
    ASSERT_TRUE(parse_ls(l.lines[1], first));
    EXPECT_EQ(first.type, 'd');

    const std::pair<std::string, bool> others[] = {
        {"/session/docs/empty", true}, {"/session/missing", false}, {"/session/../..", false},
        {"/session/docs/outside", false},  // a link out of the session is not followed
    };
    for (const auto& [path, ok] : others) {
        Listed o = listing(peer, term, path);
        EXPECT_EQ(o.status == 0, ok) << path;
        ASSERT_FALSE(o.lines.empty()) << path;
        if (!ok) {
            EXPECT_EQ(o.lines[0].rfind("ls: cannot", 0), 0u) << path;
        }
        // Whether the listing worked or failed, the client must see paths as it asked for them,
        // without the session's name on the server.
        for (const auto& line : o.lines) EXPECT_EQ(line.find(SshSession::kSession), std::string::npos) << line;
    }
    EXPECT_TRUE(peer.end());
}

// One entry that fails must not stop the others: the result is 1 with the failed link's reason,
// while the rest of the tree arrives complete.
TEST(SshTransfer, TreeByteIdenticalAndLinksThatLeaveFail) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("trip/notes.txt", 5000, 1);
    s.add_file("trip/photos/b c.jpg", 3 * kMiB + 17, 2);
    s.add_file("trip/Grüße.txt", 1, 3);
    s.add_file("trip/zero", 0, 4);
    std::filesystem::create_directories(s.session + "/trip/empty");
    // The link inside the session arrives as its target's content: hashing the source path follows
    // the link, so the copy must equal notes.txt.
    std::filesystem::create_symlink("notes.txt", s.session + "/trip/inside-link");
    // The target is the key file the test logs in with, which lies outside the session.
    std::filesystem::create_symlink(s.sshd.identity(), s.session + "/trip/outside-link");
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/trip"});
    ASSERT_NE(op, 0);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    auto events = peer.transfer_events(op);
    // Stays false if no failure is reported for the link, so a link skipped in silence fails the
    // test too.
    bool outside_failed = false;
    for (const auto& e : events)
        if (e.command == 4 && e.flags == 2 && e.path == "trip/outside-link") outside_failed = e.reason == 0xA003;
    EXPECT_TRUE(outside_failed);
    for (const char* f : {"trip/notes.txt", "trip/photos/b c.jpg", "trip/Grüße.txt", "trip/zero", "trip/inside-link"})
        EXPECT_EQ(sha256_file(s.dest + "/" + f), sha256_file(s.session + "/" + f)) << f;
    // No file is written below this folder, so it exists only if the transfer creates it for its
    // own sake.
    EXPECT_TRUE(std::filesystem::is_directory(s.dest + "/trip/empty"));
    EXPECT_FALSE(std::filesystem::exists(s.dest + "/trip/outside-link"));
    for (auto& e : std::filesystem::recursive_directory_iterator(s.dest))
        EXPECT_NE(e.path().filename().string().rfind(".part.", 0), 0u) << e.path();
    EXPECT_TRUE(peer.end());
}

// Two proxies in turn share one destination. The first is aborted in the middle of big.bin and
// leaves a partial file and a record; the second gets the record's path and must finish the job.
TEST(SshTransfer, AbortThenResumeFromTheRecord) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("data/a.txt", 5000, 1);
    s.add_file("data/big.bin", 8 * kMiB, 2);
    std::string record;
    {
        ProxyPeer peer("");
        // At 4 MiB a second the 8 MiB file takes about two seconds, which leaves time to abort
        // before it is complete.
        std::uint16_t term = s.open(peer, bits(4 * kMiB));
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/data"});
        // a.txt accounts for at most 5000 of these bytes, so at least 1 MiB of big.bin has been
        // reported when the abort is sent.
        ASSERT_TRUE(start_and_wait_for(peer, term, op, 5000 + kMiB));
        // The reason sent here must come back as the reason of the operation's result below.
        ASSERT_TRUE(peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
            m.set_uint16("OOA1", 0x9FFD);
            m.set_bool("OOA2", true);
        }));
        ASSERT_TRUE(wait_working_false(peer, term, op, 3000));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
        // Taken from this peer's events while it still exists; the string outlives the block for
        // the second proxy.
        record = record_path(peer.transfer_events(op));
        EXPECT_TRUE(std::filesystem::exists(s.dest + "/data/.part.big.bin"));
        EXPECT_FALSE(std::filesystem::exists(s.dest + "/data/big.bin"));
        EXPECT_TRUE(peer.end());
    }
    ASSERT_FALSE(record.empty());
    // Measured after the first proxy has ended and before the second starts, so this is the size
    // the resume finds.
    const std::uint64_t partial = std::filesystem::file_size(s.dest + "/data/.part.big.bin");
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/data"}, record);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    // The first report of big.bin holds what was already there.
    auto events = peer.transfer_events(op);
    // The event right after big.bin's start event is read, hence the bound of i + 1, which also
    // holds for an empty list. A report below the partial size would mean that the file was begun
    // again from zero.
    for (std::size_t i = 0; i + 1 < events.size(); ++i)
        if (events[i].flags == 128 && events[i].path == "data/big.bin") {
            EXPECT_GE(events[i + 1].values.at(0), partial);
        }
    // Equal hashes show that the part from the first run and the part from the second join without
    // a gap or overlap.
    EXPECT_EQ(sha256_file(s.dest + "/data/big.bin"), sha256_file(s.session + "/data/big.bin"));
    EXPECT_EQ(sha256_file(s.dest + "/data/a.txt"), sha256_file(s.session + "/data/a.txt"));
    EXPECT_TRUE(peer.end());
}

// Like the abort above, but the connection dies under the proxy with no word from the client. The
// result must carry the reason for a lost connection, and the partial file and record must still
// be good for a resume.
TEST(SshTransfer, KilledServerConnectionEndsWith0xBFFCAndTheNextProxyResumes) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("big.bin", 16 * kMiB, 7);
    std::string record;
    {
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer, bits(4 * kMiB));
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"});
        ASSERT_TRUE(start_and_wait_for(peer, term, op, 2 * kMiB));
        // With no connection process to kill, the transfer would simply run on and the checks
        // below would mean nothing.
        ASSERT_FALSE(s.sshd.connection_pids().empty());
        s.sshd.kill_connections();
        ASSERT_TRUE(wait_working_false(peer, term, op, 10000));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xBFFC}));
        record = record_path(peer.transfer_events(op));
        // The terminal is disconnected: a new operation is refused.
        EXPECT_EQ(peer.create_transfer(term, s.dest, {"/session/big.bin"}), 0);
        EXPECT_FALSE(std::filesystem::exists(s.dest + "/big.bin"));
        EXPECT_TRUE(peer.end());
    }
    ASSERT_FALSE(record.empty());
    // The source is a single file, so its partial file lies directly in the destination, without a
    // folder before it.
    EXPECT_GT(std::filesystem::file_size(s.dest + "/.part.big.bin"), 0u);
    ProxyPeer peer("");
    // A fresh connection to the same sshd: the kill ended the connections, not the listening
    // server.
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/big.bin"}, record);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_EQ(sha256_file(s.dest + "/big.bin"), sha256_file(s.session + "/big.bin"));
    EXPECT_TRUE(peer.end());
}

TEST(SshTransfer, NamesThatCannotBeWrittenFailUnderTheirNames) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("odd/good.txt", 100, 1);
    // A newline, a backslash and a bell character, each inside an otherwise plain name.
    for (const char* name : {"new\nline.txt", "back\\slash.txt", "bell\a.txt"}) s.add_file(std::string("odd/") + name, 10, 2);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/odd"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    int failed = 0;
    for (const auto& e : peer.transfer_events(op))
        if (e.command == 4 && e.flags == 2) {
            EXPECT_EQ(e.reason, 0xA003) << e.path;
            // The failed name must still be reported, but with its control characters written in
            // some other form.
            EXPECT_EQ(e.path.find_first_of("\n\a"), std::string::npos) << "unescaped name in an event";
            ++failed;
        }
    EXPECT_EQ(failed, 3);
    std::vector<std::string> written;
    for (auto& e : std::filesystem::recursive_directory_iterator(s.dest)) written.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison. The
    // folder "odd" is in the list because the walk yields folders as well.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"good.txt", "odd"}));
    EXPECT_TRUE(peer.end());
}

TEST(SshTransfer, SessionNamesThatLookLikePartialNamesArriveUnderTheirOwnNames) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    // A file is written under ".part." plus its name until it is complete. Here dup's partial name
    // is the real name of the second file, and that one's partial name is the real name of the
    // third, so the obvious choice would overwrite a neighbour.
    const std::vector<std::string> names = {"dup", ".part.dup", ".part..part.dup", "big", ".part.big"};
    unsigned seed = 1;
    // Names with "big" get 614400 bytes and the others 900, so the clash is tried with both large
    // and small files. The seed differs for each file, even where sizes are equal.
    for (const auto& n : names) s.add_file("p/" + n, n.find("big") != std::string::npos ? 600 * 1024 : 900, seed++);
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/p"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    std::size_t ended = 0;
    for (const auto& e : peer.transfer_events(op)) ended += e.command == 4 && e.flags == 64;
    EXPECT_EQ(ended, names.size());
    for (const auto& n : names) EXPECT_EQ(sha256_file(s.dest + "/p/" + n), sha256_file(s.session + "/p/" + n)) << n;
    std::size_t written = 0;
    for (auto& e : std::filesystem::directory_iterator(s.dest + "/p")) written += e.is_regular_file();
    EXPECT_EQ(written, names.size());  // no partial file beside them
    EXPECT_TRUE(peer.end());
}

// The first folders' files are written while later folders are still being
// walked; the client still hears of the whole plan before any file, the
// partial names still know every name of their folder, and a folder that
// fails late fails in its place.
TEST(SshTransfer, FoldersWalkedLateFailInTheirPlaceAfterEarlierFilesAreWritten) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    // The clash of x with its own partial name sits in the first folder, where files are written
    // early. With 300 more files there and 6 * 400 in the later folders, the plan has 2702 files.
    std::vector<std::string> names = {"t/a/.part.x", "t/a/x"};
    for (int i = 0; i < 300; ++i) names.push_back("t/a/f" + std::to_string(i));
    for (int d = 0; d < 6; ++d)
        for (int i = 0; i < 400; ++i) names.push_back("t/b" + std::to_string(d) + "/g" + std::to_string(i));
    unsigned seed = 1;
    // Sizes run from 700 to 1599 bytes; the first file, with seed 1, gets 701. The seed is raised
    // after the call, so size and content use the same value.
    for (const auto& n : names) s.add_file(n, 700 + seed % 900, seed), ++seed;
    std::filesystem::create_directories(s.base + "/outside");
    write_file(s.base + "/outside/secret", "secret");
    // By name, z comes after a and b0 to b5, so the folder that fails is the last one of the tree.
    std::filesystem::create_directory_symlink(s.base + "/outside", s.session + "/t/z");
    ProxyPeer peer("");
    std::uint16_t term = s.open(peer);
    ASSERT_NE(term, 0) << s.sshd.log();
    std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/t"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    const auto events = peer.transfer_events(op);
    bool recorded = false, z_failed = false;
    std::size_t ended = 0;
    for (const auto& e : events) {
        // This event carries the record path. Any file event seen before it stops the test, even
        // if the files themselves arrive intact.
        if (e.command == 20 && e.flags == 4) recorded = true;
        if (e.command != 4) continue;
        ASSERT_TRUE(recorded) << "file event before the record path: " << e.path;
        ended += e.flags == 64;
        if (e.flags == 2) {
            // t/z is the only entry allowed to fail, and it is reported once as a folder, not
            // through the file behind the link.
            EXPECT_EQ(e.path, "t/z");
            z_failed = e.reason == 0xA003;
        }
    }
    EXPECT_TRUE(z_failed);
    EXPECT_EQ(ended, names.size());
    std::size_t written = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(s.dest)) written += e.is_regular_file();
    EXPECT_EQ(written, names.size());  // nothing from outside, no partial file
    // Stops at the first difference, as a general failure would otherwise print up to 2702
    // messages.
    for (const auto& n : names) ASSERT_EQ(sha256_file(s.dest + "/" + n), sha256_file(s.session + "/" + n)) << n;
    EXPECT_TRUE(peer.end());
}
