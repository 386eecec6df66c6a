// Transfers: abort and resume from the record, overwrite confirmations, path
// escapes on both sides, the speed limit, partial names of long names and
// names that cannot be written.
#include "proxy/PartName.h"

#include "support_proxy_peer.h"
#include "support_ssh_session.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The tests reckon in bytes per second, while the session limit is passed in bits per second. 4
// MiB/s, for example, goes out as 4 * 1048576 * 8 = 33554432.
std::uint64_t bits(std::uint64_t bytes_per_second) { return bytes_per_second * 8; }

// Looks for the first command 4 event whose flags and path both match exactly. As the tests use
// them, flags 128 mark a file's start, 64 its end and 2 its failure. The pointer leads into the
// vector passed in, so that vector has to outlive it; with no match the result is null.
const TransferEvent* find_event(const std::vector<TransferEvent>& events, unsigned flags, const std::string& path) {
    for (const auto& e : events)
        if (e.command == 4 && e.flags == flags && e.path == path) return &e;
    return nullptr;
}

// Walks the whole tree and returns bare file names without their folders. The order of a directory
// walk is not specified, so callers compare against an empty list or a single name. Calling rfind
// with position 0 tests the start of the name and nothing further in.
std::vector<std::string> part_files(const std::string& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().filename().string().rfind(".part.", 0) == 0) out.push_back(e.path().filename().string());
    return out;
}

// True once the operation has stopped, false if it is still working after ms milliseconds. Tests
// that start an operation without peer.run need this before they read the result or look at the
// files.
bool wait_working_false(ProxyPeer& peer, std::uint16_t term, std::uint16_t op, int ms) {
    return wait_until([&] { return !working(peer, term, op); }, ms);
}

}  // namespace

// Two sessions run against one tree. The first is aborted in the middle of big.bin and leaves two
// things for the second: the path of the record and the size of the partial file.
TEST(Transfer, AbortThenResumeFromTheRecord) {
    ServerTree tree;
    tree.add_file("data/a.txt", 5000, 1);
    tree.add_file("data/big.bin", 8 * kMiB, 2);
    tree.add_file("data/z.txt", 7000, 3);
    const std::vector<std::string> names = {"data/a.txt", "data/big.bin", "data/z.txt"};
    std::string record;
    std::uint64_t partial = 0;
    {
        ProxyPeer peer(tree.root);
        // At 4 MiB/s the 8 MiB file takes about two seconds, which leaves time to abort while it
        // is under way. Without the limit it could be complete before the abort arrives.
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, bits(4 * kMiB));
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"});
        ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
        // Abort once big.bin is well under way.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The threshold is 5000 + 1048576 = 1053576 bytes: all of a.txt and then one MiB of
        // big.bin. The deadline only keeps the loop from hanging. If it passes, the abort is sent
        // anyway and the expectations below decide.
        while (bytes_reported(peer.data(op)) < 5000 + kMiB && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The value sent as OOA1 is the reason that has to come back in the operation's result
        // below.
        auto abort = peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
            m.set_uint16("OOA1", 0x9FFD);
            m.set_bool("OOA2", true);
        });
        ASSERT_TRUE(abort);
        ASSERT_TRUE(wait_working_false(peer, term, op, 2000));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
        auto events = peer.transfer_events(op);
        ASSERT_FALSE(events.empty());
        // Command and flags are packed into one number so that a single comparison checks both: 4
        // * 256 + 4 = 1028. It has to be the very last event, so nothing may be reported after the
        // operation has ended.
        EXPECT_EQ(events.back().command * 256 + events.back().flags, 4u * 256 + 4);
        EXPECT_TRUE(find_event(events, 64, "data/a.txt"));
        // big.bin has no end event and z.txt not even a start. Files go one after another, and the
        // abort must keep the next one from starting.
        EXPECT_FALSE(find_event(events, 64, "data/big.bin"));
        EXPECT_FALSE(find_event(events, 128, "data/z.txt"));
        record = record_path(events);
        ASSERT_FALSE(record.empty());
        EXPECT_TRUE(std::filesystem::exists(record));
        // a.txt was completed, so its partial name must be gone. The file that was cut off is the
        // one left under a partial name, and its final name must not exist yet.
        EXPECT_EQ(part_files(tree.dest), std::vector<std::string>{".part.big.bin"});
        // Kept for the second session, which must report at least this many bytes as already there
        // and leave them out of what is still to come.
        partial = std::filesystem::file_size(tree.dest + "/data/.part.big.bin");
        EXPECT_GT(partial, 0u);
        EXPECT_LT(partial, 8 * kMiB);
        EXPECT_FALSE(std::filesystem::exists(tree.dest + "/data/big.bin"));
        EXPECT_TRUE(peer.release(term, op));
        EXPECT_TRUE(peer.end());
    }
    {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        ASSERT_NE(term, 0);
        // The sources and destination are the same as before. The record as the last argument is
        // what makes this a continuation.
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"}, record);
        ASSERT_TRUE(peer.run(term, op));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        auto events = peer.transfer_events(op);
        // a.txt: started and ended, nothing moved, no overwrite question.
        EXPECT_TRUE(find_event(events, 128, "data/a.txt"));
        EXPECT_TRUE(find_event(events, 64, "data/a.txt"));
        EXPECT_TRUE(peer.confirmations().empty());  // the host is known by now
        // big.bin: the first report holds at least what was already there.
        std::size_t started = 0;
        // If big.bin has no start event, the loop stops at events.size(). The assertion after it
        // then ends the test before started + 1 is used as an index.
        for (; started < events.size(); ++started)
            if (events[started].flags == 128 && events[started].path == "data/big.bin") break;
        ASSERT_LT(started + 1, events.size());
        ASSERT_EQ(events[started + 1].flags, 32u);
        // The bytes from the first session are part of the first report, so a client adding up the
        // reports starts from the resumed position and not from zero.
        EXPECT_GE(events[started + 1].values.at(0), partial);
        std::uint64_t big = 0;
        // Adds up the unbroken run of byte reports after the start event. Any other flag ends the
        // run, so z.txt's bytes stay out. The sum must be the full 8 MiB: bytes found on disk are
        // counted once and not sent and counted again.
        for (std::size_t i = started + 1; i < events.size() && events[i].flags == 32; ++i) big += events[i].values.at(0);
        EXPECT_EQ(big, 8 * kMiB);
        // Accepted and listed count only what is still to come.
        EXPECT_EQ(events[0].values.at(0), 8 * kMiB + 12000);
        // The first value covers all three files, finished or not. The second leaves out the 5000
        // bytes of a.txt and the part of big.bin already on disk. With a partial file of 1500000
        // bytes it would be 8388608 + 7000 - 1500000 = 6895608.
        EXPECT_EQ(events[0].values.at(1), 8 * kMiB + 7000 - partial);
        // Equal sizes would not show a wrong join between the old part and the new one; equal
        // hashes do.
        for (const auto& n : names) EXPECT_EQ(sha256_file(tree.dest + "/" + n), sha256_file(tree.session + "/" + n)) << n;
        EXPECT_TRUE(part_files(tree.dest).empty());
        EXPECT_TRUE(peer.end());
    }
}

TEST(Transfer, OverwriteConfirmations) {
    ServerTree tree;
    tree.add_file("x.txt", 100, 1);
    tree.add_file("y.txt", 200, 2);
    tree.add_file("z.txt", 300, 3);
    write_file(tree.dest + "/x.txt", "old x");
    write_file(tree.dest + "/y.txt", "old y");
    write_file(tree.dest + "/z.txt", "old z");
    // The answers are used in the order the questions arrive. replaced has the same order as the
    // files array below, so index 0 is x.txt.
    struct Case {
        const char* what;
        std::vector<std::pair<bool, bool>> answers;  // yes, to all, per question
        int questions;
        std::vector<bool> replaced;                  // x, y, z
    };
    // In the first case each file gets its own question and only y.txt is replaced. In the second
    // a single yes to all must cover the two files after it, so one question replaces three files.
    const Case cases[] = {
        {"no, yes, no", {{false, false}, {true, false}, {false, false}}, 3, {false, true, false}},
        {"yes to all", {{true, true}}, 1, {true, true, true}},
    };
    for (const auto& c : cases) {
        // Every case starts from the old contents again, since the case before may have replaced
        // them. "old x.txt" is nine bytes long, and that is the target size the confirmation has
        // to report.
        for (const char* n : {"x.txt", "y.txt", "z.txt"}) write_file(tree.dest + "/" + n, std::string("old ") + n);
        ProxyPeer peer(tree.root);
        std::size_t asked = 0;
        std::vector<std::string> targets;
        // This callback receives every confirmation of the session. The host key question is
        // answered but not counted; anything that is not an overwrite question leaves before asked
        // is touched.
        peer.on_confirm = [&](const Message& q, Message& a) {
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
            if (q.id() != cmd::operation::confirm::cocf_transfer_initiator) return;
            std::u16string target;
            q.get_nts("CI1", &target);
            targets.push_back(utf8(target));
            std::uint64_t target_size = 0;
            q.get_uint64("CI3", &target_size);
            EXPECT_EQ(target_size, 9u);
            // A question beyond the prepared answers gets a plain no. The surplus then shows up in
            // the count of questions instead of as a read past the end of the vector.
            auto answer = asked < c.answers.size() ? c.answers[asked] : std::make_pair(false, false);
            ++asked;
            a.set_bool("CIA1", answer.first);
            a.set_bool("CIA2", answer.second);
        };
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/x.txt", "/session/y.txt", "/session/z.txt"});
        ASSERT_TRUE(peer.run(term, op));
        EXPECT_EQ(static_cast<int>(asked), c.questions) << c.what;
        // The question carries the full local path of the target, and the first source in the list
        // is the first to be asked about.
        EXPECT_EQ(targets.front(), tree.dest + "/x.txt");
        const char* files[] = {"x.txt", "y.txt", "z.txt"};
        bool all = true;
        auto events = peer.transfer_events(op);
        for (int i = 0; i < 3; ++i) {
            std::string got = read_file(tree.dest + "/" + files[i]);
            if (c.replaced[i]) {
                EXPECT_EQ(sha256_file(tree.dest + "/" + files[i]), sha256_file(tree.session + "/" + files[i])) << c.what;
            } else {
                all = false;
                EXPECT_EQ(got, std::string("old ") + files[i]) << c.what;
                // A declined overwrite is reported as a failure of that file, under its path
                // relative to the session folder. The old contents must still be in place.
                const TransferEvent* failed = find_event(events, 2, files[i]);
                ASSERT_TRUE(failed) << c.what;
                EXPECT_EQ(failed->reason, 0xA003);
            }
        }
        // One declined file is enough to make the whole operation end with 1 and 0xA003, even when
        // the other files were written.
        EXPECT_EQ(peer.result(term, op), all ? std::make_pair(std::uint8_t{0}, std::uint16_t{0})
                                             : std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
        EXPECT_TRUE(peer.end());
    }
}

// Each source tries one way out, either through the path asked for, through a link on the server
// or through a link in the destination. Three harmless sources run in the same operation to show
// that a refusal does not stop the rest.
TEST(Transfer, PathEscapesAreRefusedAndWriteNothingOutside) {
    ServerTree tree;
    std::string outside = tree.base + "/outside";
    std::filesystem::create_directories(outside + "/dir");
    write_file(outside + "/secret.txt", "secret");
    write_file(outside + "/dir/inner.txt", "inner");
    write_file(outside + "/victim.txt", "victim");
    tree.add_file("ok.txt", 10, 1);
    tree.add_file("trip/a.txt", 10, 2);
    tree.add_file("evil.txt", 10, 3);
    // symlink takes the target first and the link second. The results are asserted because a link
    // that was not created would make its source fail for being absent, and the refusal would then
    // prove nothing.
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (tree.session + "/abs-link").c_str()), 0);
    ASSERT_EQ(symlink("../../../outside/secret.txt", (tree.session + "/rel-link").c_str()), 0);
    // Here the folder in the middle of the path is the link, while the last component is an
    // ordinary file. Checking the last component alone would miss it.
    ASSERT_EQ(symlink((outside + "/dir").c_str(), (tree.session + "/dir-link").c_str()), 0);
    // This link stays within the session folder and has to work, so refusing every link would fail
    // the test too.
    ASSERT_EQ(symlink("ok.txt", (tree.session + "/inside-link").c_str()), 0);
    // The destination holds links that lead out of it.
    ASSERT_EQ(symlink((outside + "/dir").c_str(), (tree.dest + "/trip").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/victim.txt").c_str(), (tree.dest + "/evil.txt").c_str()), 0);

    ProxyPeer peer(tree.root);
    peer.on_confirm = [](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        // Saying yes lets evil.txt get past the overwrite question to the actual write, which is
        // the step that could follow the link to victim.txt.
        if (q.id() == cmd::operation::confirm::cocf_transfer_initiator) a.set_bool("CIA1", true);
    };
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    // A reason of 0 means that the source must not fail. trip/a.txt is an ordinary file on the
    // server; it is refused because trip in the destination is a link leading outside.
    const std::vector<std::pair<std::string, std::uint16_t>> sources = {
        {"/session/../../outside/secret.txt", 0xA003}, {"/etc/passwd", 0xA003}, {"/session/abs-link", 0xA003},
        {"/session/rel-link", 0xA003}, {"/session/dir-link/inner.txt", 0xA003}, {"/session/trip/a.txt", 0xA003},
        {"/session/inside-link", 0}, {"/session/ok.txt", 0}, {"/session/evil.txt", 0}};
    std::vector<std::string> paths;
    for (const auto& s : sources) paths.push_back(s.first);
    std::uint16_t op = peer.create_transfer(term, tree.dest, paths);
    ASSERT_TRUE(peer.run(term, op));
    auto events = peer.transfer_events(op);
    for (const auto& [path, reason] : sources) {
        bool failed = false;
        // A failure may carry the path as it was requested or relative to the session folder. An
        // event for trip/a.txt, for example, matches the source /session/trip/a.txt.
        for (const auto& e : events)
            if (e.command == 4 && e.flags == 2 && (e.path == path || "/session/" + e.path == path)) {
                failed = true;
                EXPECT_EQ(e.reason, reason) << path;
            }
        // Checks both directions: a source with a reason must have a failure event, and one with
        // reason 0 must have none.
        EXPECT_EQ(failed, reason != 0) << path;
    }
    EXPECT_EQ(read_file(tree.dest + "/inside-link"), read_file(tree.session + "/ok.txt"));
    // The overwritten link is replaced by the file; its target is untouched.
    EXPECT_FALSE(std::filesystem::is_symlink(tree.dest + "/evil.txt"));
    EXPECT_EQ(read_file(outside + "/victim.txt"), "victim");
    // trip in the destination points to this folder. Neither the finished file nor its partial
    // file may have been written through it.
    EXPECT_FALSE(std::filesystem::exists(outside + "/dir/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/dir/.part.a.txt"));
    // Counting everything catches a stray file under a name that the checks above do not look for.
    std::size_t outside_entries = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(outside)) { (void)e; ++outside_entries; }
    EXPECT_EQ(outside_entries, 4u);  // secret.txt, victim.txt, dir, dir/inner.txt
    EXPECT_TRUE(peer.end());
}

// One session serves both transfers. The first runs under the limit given at connect, the second
// under a limit changed before its start and again while it runs.
TEST(Transfer, SpeedLimitAtConnectAndWhileRunning) {
    ServerTree tree;
    tree.add_file("limited.bin", 6 * kMiB, 1);
    tree.add_file("changed.bin", 48 * kMiB, 2);
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, bits(4 * kMiB));
    ASSERT_NE(term, 0);

    // 6 MiB at 4 MiB/s: 1.5 s. Never faster than the limit allows; slower only
    // by what a loaded machine adds.
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/limited.bin"});
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.run(term, op));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The accepted range is 1.275 to 2.4 seconds. Finishing sooner would mean that the limit was
    // not kept.
    EXPECT_GE(seconds, 1.5 * 0.85);
    EXPECT_LE(seconds, 1.5 * 1.6);
    EXPECT_EQ(sha256_file(tree.dest + "/limited.bin"), sha256_file(tree.session + "/limited.bin"));

    // 1 MiB/s, then 256 MiB/s while it runs: the new rate shows within 100 ms.
    auto slow = peer.call(cmd::term::modify::ctmd_bwlimit, term, 0, [](Message& m) {
        // BW1 and BW2 get the same value here and in the later change. The call passes 0 in the
        // place of an operation, and the new limit holds for the transfer created after it.
        m.set_uint64("BW1", bits(kMiB));
        m.set_uint64("BW2", bits(kMiB));
    });
    ASSERT_TRUE(slow);
    op = peer.create_transfer(term, tree.dest, {"/session/changed.bin"});
    ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
    // Half a second at 1 MiB/s moves about 0.5 MiB of the 48, so nearly the whole file is left
    // when the rate changes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Taken before the call, so the time the call itself needs counts against the new rate.
    auto changed_at = std::chrono::steady_clock::now();
    auto fast = peer.call(cmd::term::modify::ctmd_bwlimit, term, 0, [](Message& m) {
        m.set_uint64("BW1", bits(256 * kMiB));
        m.set_uint64("BW2", bits(256 * kMiB));
    });
    ASSERT_TRUE(fast);
    ASSERT_TRUE(wait_working_false(peer, term, op, 10000));
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - changed_at).count();
    EXPECT_LT(after, 5.0);  // at the old rate the rest would take over 47 s
    std::uint64_t early = 0, before = 0;
    bool bytes_event = false;
    // In this stream a uint32 value says what the uint64 values after it belong to, so bytes_event
    // holds until the next uint32. Dropping that state would add unrelated numbers to the sums.
    for (const auto& e : peer.data(op)) {
        if (e.type == zrptpipc::type_id_uint32) bytes_event = e.number == 0x04200000;
        if (e.type != zrptpipc::type_id_uint64 || !bytes_event) continue;
        // Sorts the reports by arrival: before the change, or within 400 ms after it. Later ones
        // count in neither sum.
        if (e.arrived < changed_at) before += e.number;
        else if (e.arrived < changed_at + std::chrono::milliseconds(400)) early += e.number;
    }
    // About 0.5 MiB is expected by then. Up to 2 MiB is allowed because the sleep may last longer
    // than asked; much more would mean that the lower limit had no effect.
    EXPECT_LT(before, 2 * kMiB);
    // Taking effect within 100 ms leaves 300 ms at 256 MiB/s (75 MiB) before
    // the 400 ms mark; even a loaded machine moves 4 MiB of that, while the
    // old rate would have moved 0.4 MiB.
    EXPECT_GT(early, 4 * kMiB);
    EXPECT_EQ(sha256_file(tree.dest + "/changed.bin"), sha256_file(tree.session + "/changed.bin"));
    EXPECT_TRUE(peer.end());
}

TEST(PartName, FitsTheLimitKeepsWholeCharactersAndStaysTheSame) {
    // A name that fits together with its prefix is kept whole, with nothing shortened or added.
    EXPECT_EQ(proxy::PartName::of(".part.", "photo.jpg", 255), ".part.photo.jpg");
    // The longest name that still fits unchanged: 6 + 249 = 255 bytes.
    EXPECT_EQ(proxy::PartName::of(".part.", std::string(249, 'a'), 255), ".part." + std::string(249, 'a'));
    const std::string wide = "\xe6\x97\xa5";  // three bytes
    // With the six-byte prefix these names would come to 256 to 261 bytes, so each one has to be
    // shortened.
    for (std::size_t length = 250; length <= 255; ++length) {
        for (const std::string& fill : {std::string("a"), wide}) {
            std::string name;
            while (name.size() + fill.size() <= length) name += fill;
            // Fills up to the exact length where whole characters leave a gap. For 250 bytes of
            // wide characters that is 83 * 3 = 249 bytes plus one z.
            name.append(length - name.size(), 'z');
            SCOPED_TRACE(std::to_string(length) + (fill.size() > 1 ? " wide" : ""));
            const std::string part = proxy::PartName::of(".part.", name, 255);
            EXPECT_LE(part.size(), 255u);
            EXPECT_EQ(part.rfind(".part.", 0), 0u);
            // The same name must give the same partial name on every call, or a resumed transfer
            // would not find the file it left behind.
            EXPECT_EQ(part, proxy::PartName::of(".part.", name, 255));
            // The head is cut between characters, never inside one.
            const std::string head = part.substr(6, part.size() - 6 - 1 - proxy::PartName::kDigestLength);
            // A shortened name consists of the six-byte prefix, the head, one separating byte and
            // the digest. The head is what remains without the others, and it must be the
            // unchanged start of the name.
            EXPECT_EQ(name.compare(0, head.size(), head), 0);
            // The check applies while the cut lies within the three-byte characters. length % 3 is
            // the number of padding bytes: for 250 it is 1, so the wide part is 249 bytes and a
            // head inside it must be a multiple of 3.
            if (fill.size() > 1 && head.size() < name.size() - (length % 3)) {
                EXPECT_EQ(head.size() % 3, 0u);
            }
            // Names that differ only after the head get partial names of their own.
            std::string other = name;
            // Changes the last byte, which lies behind the cut. Both names then share the same
            // head, and the digest alone has to tell them apart.
            other.back() = other.back() == 'z' ? 'y' : 'z';
            EXPECT_NE(part, proxy::PartName::of(".part.", other, 255));
        }
    }
    // A long prefix of the caller's still leaves a name that fits.
    EXPECT_LE(proxy::PartName::of(std::string(250, 'p'), std::string(30, 'n'), 255).size(), 255u);
}

TEST(Transfer, LongNamesAreWrittenAndResumedThroughShortPartialNames) {
    ServerTree tree;
    std::vector<std::string> names;
    // The file name without its folder is length - 4 bytes long, 246 to 251. With ".part." in
    // front that makes 252 to 257, so the loop crosses the 255-byte limit: up to 249 bytes the
    // name fits whole, 250 and 251 have to be shortened.
    for (std::size_t length = 250; length <= 255; ++length) {
        std::string name = "long/" + std::string(length - 6, 'a') + "\xc3\xa9";  // ends with a two-byte character
        names.push_back(name);
        tree.add_file(name, 3000 + length, static_cast<unsigned>(length));
    }
    // The longest name the limit allows, 261 bytes with the plain prefix. It is also the large
    // file that the abort has to catch.
    const std::string big = "long/" + std::string(255, 'z');
    names.push_back(big);
    tree.add_file(big, 8 * kMiB, 7);
    std::string record;
    std::uint64_t partial = 0;
    {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, bits(4 * kMiB));
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/long"});
        ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The six small files add up to 6 * 3000 + 1515 = 19515 bytes. At 30000 bytes plus one MiB
        // they are done and more than a MiB of the large file has been reported.
        while (bytes_reported(peer.data(op)) < 30000 + kMiB && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
            m.set_uint16("OOA1", 0x9FFD);
            m.set_bool("OOA2", true);
        }));
        ASSERT_TRUE(wait_working_false(peer, term, op, 2000));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0x9FFD}));
        auto events = peer.transfer_events(op);
        // The bound leaves out the last name, which is the large file that was still under way.
        for (std::size_t i = 0; i + 1 < names.size(); ++i) EXPECT_TRUE(find_event(events, 64, names[i])) << i;
        // The abort is reported for the operation, not as a failure of the file it interrupted.
        EXPECT_FALSE(find_event(events, 2, big));
        record = record_path(events);
        const std::vector<std::string> parts = part_files(tree.dest);
        ASSERT_EQ(parts.size(), 1u);
        // The name on disk must be what PartName gives for the bare file name, without the folder.
        // The second session has to arrive at the same name to find the file.
        EXPECT_EQ(parts[0], proxy::PartName::of(".part.", std::string(255, 'z'), 255));
        partial = std::filesystem::file_size(tree.dest + "/long/" + parts[0]);
        EXPECT_GT(partial, 0u);
        EXPECT_FALSE(std::filesystem::exists(tree.dest + "/" + big));
        EXPECT_TRUE(peer.end());
    }
    {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/long"}, record);
        ASSERT_TRUE(peer.run(term, op));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        auto events = peer.transfer_events(op);
        // Listed counts only what is still to come: the partial file was found.
        ASSERT_FALSE(events.empty());
        // The small files are complete and count nothing; of the large one, what is missing from
        // the partial file remains. Had the shortened name not been found, this would be the full
        // 8 MiB.
        EXPECT_EQ(events[0].values.at(1), 8 * kMiB - partial);
        for (const auto& n : names) EXPECT_EQ(sha256_file(tree.dest + "/" + n), sha256_file(tree.session + "/" + n));
        EXPECT_TRUE(part_files(tree.dest).empty());
        EXPECT_TRUE(peer.end());
    }
}

// Mixes names that must be refused with two ordinary files, one of them in a subfolder, and
// expects the ordinary ones to arrive all the same.
TEST(Transfer, NamesThatCannotBeWrittenFailUnderTheirNames) {
    ServerTree tree;
    tree.add_file("odd/ok.txt", 10, 1);
    tree.add_file("odd/back\\slash", 10, 2);
    tree.add_file("odd/line\nfeed", 10, 3);
    // A lone 0xE9 byte at the end of a name is not valid UTF-8.
    tree.add_file("odd/latin1 \xe9", 10, 4);
    tree.add_file("odd/esc\x1b[2J", 10, 5);
    // Here the tab is in the folder's name. The failure is reported for the folder, and inner.txt
    // inside it must not be written.
    tree.add_file("odd/bad\tdir/inner.txt", 10, 6);
    tree.add_file("odd/sub/fine.txt", 10, 7);
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/odd"});
    ASSERT_TRUE(peer.run(term, op));
    // Not a success: the first failure's reason.
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    auto events = peer.transfer_events(op);
    // Events show the names in readable form: a line feed or tab as a backslash and a letter,
    // other bytes as \x with two uppercase hex digits. A backslash in the name itself stays
    // single.
    const std::vector<std::string> failed = {"odd/back\\slash", "odd/line\\nfeed", "odd/latin1 \\xE9",
                                             "odd/esc\\x1B[2J", "odd/bad\\tdir"};
    for (const auto& name : failed) {
        const TransferEvent* e = find_event(events, 2, name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->reason, 0xA003);
    }
    EXPECT_EQ(events.back().command * 256 + events.back().flags, 4u * 256 + 4);  // operation failed
    EXPECT_EQ(read_file(tree.dest + "/odd/ok.txt"), read_file(tree.session + "/odd/ok.txt"));
    EXPECT_EQ(read_file(tree.dest + "/odd/sub/fine.txt"), read_file(tree.session + "/odd/sub/fine.txt"));
    // The count shows that the refused names left nothing behind, neither under an altered name
    // nor as a partial file or an empty folder.
    std::size_t written = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(tree.dest)) { (void)e; ++written; }
    EXPECT_EQ(written, 4u);  // odd, odd/ok.txt, odd/sub, odd/sub/fine.txt
    EXPECT_TRUE(peer.end());
}
