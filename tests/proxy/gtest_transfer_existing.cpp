// Transfers into a folder that already holds the files: what has the server's
// size and time is taken as there, what differs is asked about with both
// sides' size and time, and a transfer run again moves nothing.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// What the events say about one file. A file can have failed without having started, so the flags
// are kept apart.
struct Seen {
    bool started = false, ended = false, failed = false;
    std::uint16_t reason = 0;
    std::uint64_t bytes = 0;  // reported while it was the file under way
};

// Turns the event list into one entry per path. Byte reports are credited to the file started
// last, which works because files are transferred one after another.
std::map<std::string, Seen> outcomes(const std::vector<TransferEvent>& events) {
    std::map<std::string, Seen> out;
    std::string current;
    for (const auto& e : events) {
        if (e.command != 4) continue;
        if (e.flags == 128) {
            out[e.path].started = true;
            current = e.path;
        }
        // Reports that arrive while no file is under way are left out. Without this check they
        // would create an entry with an empty path.
        if (e.flags == 32 && !current.empty()) out[current].bytes += e.values.at(0);
        // Both an end and a failure close the current file, so later bytes are not credited to it.
        if (e.flags == 64 || e.flags == 2) current.clear();
        if (e.flags == 64) out[e.path].ended = true;
        if (e.flags == 2) {
            out[e.path].failed = true;
            out[e.path].reason = e.reason;
        }
    }
    return out;
}

// st starts out zeroed, so if stat fails the result is time zero rather than an undefined value.
struct timespec mtime_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
// modification time. A failed ASSERT here returns from this helper and marks the test as failed,
// but the test itself goes on.
void set_mtime(const std::string& path, struct timespec t) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, t};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool stopped(ProxyPeer& peer, std::uint16_t term, std::uint16_t op) {
    return wait_until([&] { return !working(peer, term, op); }, 5000);
}

// timegm reads the fields as UTC. mktime would take them as local time and shift the result on a
// machine in another time zone.
std::time_t utc_seconds(const zrptpipc::tm_value& v) {
    std::tm tm = zrptpipc::tm_value_to_tm(v);
    return timegm(&tm);
}

}  // namespace

// Three files match the server's in size and time and must be left alone. The other two differ in
// one respect each: older.txt in its time, shorter.bin in its size.
TEST(TransferExisting, SameSizeAndTimeIsTakenAsDownloadedOtherwiseAsked) {
    ServerTree tree;
    tree.add_file("data/same.txt", 3000, 1);
    tree.add_file("data/same-large.bin", 3 * kMiB, 2);  // large files look at the target before they write
    tree.add_file("data/coarse.txt", 4000, 3);          // the target keeps whole seconds only
    tree.add_file("data/older.txt", 5000, 4);
    tree.add_file("data/shorter.bin", 2 * kMiB, 5);
    // The server's files carry a fraction of a second, as the folder server keeps them.
    for (const char* n : {"same.txt", "same-large.bin", "coarse.txt", "older.txt", "shorter.bin"})
        set_mtime(tree.session + "/data/" + n, {1700000000, 123456789});
    std::filesystem::create_directories(tree.dest + "/data");
    // Other bytes than the server's, so that a copy would show.
    write_file(tree.dest + "/data/same.txt", std::string(3000, 'o'));
    // Same size as on the server but filled with the letter o. The check further down finds any
    // other byte and so notices a file that was copied after all.
    write_file(tree.dest + "/data/same-large.bin", std::string(3 * kMiB, 'o'));
    write_file(tree.dest + "/data/coarse.txt", std::string(4000, 'o'));
    write_file(tree.dest + "/data/older.txt", std::string(5000, 'o'));
    write_file(tree.dest + "/data/shorter.bin", std::string(1000, 'o'));
    // The times are set after the contents are written, since writing would set them to the
    // present again.
    set_mtime(tree.dest + "/data/same.txt", {1700000000, 123456789});
    set_mtime(tree.dest + "/data/same-large.bin", {1700000000, 123456789});
    // Same second as the server's file but without its 123456789 nanoseconds. The missing fraction
    // alone must not count as a difference.
    set_mtime(tree.dest + "/data/coarse.txt", {1700000000, 0});
    set_mtime(tree.dest + "/data/older.txt", {1600000000, 5});
    set_mtime(tree.dest + "/data/shorter.bin", {1700000000, 123456789});

    // The sizes and times carried by one question, with the times already turned into seconds so
    // that they can be compared as plain numbers.
    struct Asked {
        std::uint64_t target_size = 0, source_size = 0;
        std::time_t target_time = 0, source_time = 0;
    };
    std::map<std::string, Asked> asked;
    ProxyPeer peer(tree.root);
    peer.on_confirm = [&](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        if (q.id() != cmd::operation::confirm::cocf_transfer_initiator) return;
        std::u16string target;
        q.get_nts("CI1", &target);
        Asked seen;
        zrptpipc::tm_value target_time{}, source_time{};
        q.get_uint64("CI3", &seen.target_size);
        q.get_uint64("CI4", &seen.source_size);
        q.get_tm("CI5", &target_time);
        q.get_tm("CI6", &source_time);
        seen.target_time = utc_seconds(target_time);
        seen.source_time = utc_seconds(source_time);
        // Stored under the bare file name, which is enough because the five names in this test are
        // all different.
        asked[std::filesystem::path(utf8(target)).filename().string()] = seen;
        // Answering no keeps the old file in place, so its size can still be checked after the
        // run.
        a.set_bool("CIA1", false);
    };
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"});
    ASSERT_TRUE(peer.run(term, op));
    const auto events = peer.transfer_events(op);
    const auto seen = outcomes(events);

    for (const char* n : {"same.txt", "same-large.bin", "coarse.txt"}) {
        const std::string event_name = std::string("data/") + n;
        ASSERT_TRUE(seen.count(event_name)) << n;
        EXPECT_TRUE(seen.at(event_name).started && seen.at(event_name).ended) << n;
        // The file is reported as started and ended although no byte was moved, so a client still
        // sees it as done.
        EXPECT_EQ(seen.at(event_name).bytes, 0u) << n;
        EXPECT_FALSE(asked.count(n)) << n;
        EXPECT_EQ(read_file(tree.dest + "/data/" + n).find_first_not_of('o'), std::string::npos) << n;
    }
    // Only what is not there yet counts as still to come.
    ASSERT_GE(events.at(0).values.size(), 2u);
    // Both differing files count with their full server size: 5000 + 2097152 = 2102152. The 1000
    // bytes of shorter.bin are an old file and not a partial one, so they are not taken off.
    EXPECT_EQ(events[0].values[1], 5000u + 2 * kMiB);

    const struct Expect {
        const char* name;
        std::uint64_t target_size, source_size;
        std::time_t target_time;
    } differing[] = {{"older.txt", 5000, 5000, 1600000000}, {"shorter.bin", 1000, 2 * kMiB, 1700000000}};
    for (const auto& d : differing) {
        ASSERT_TRUE(asked.count(d.name)) << d.name;
        const Asked& q = asked.at(d.name);
        EXPECT_EQ(q.target_size, d.target_size) << d.name;
        EXPECT_EQ(q.source_size, d.source_size) << d.name;
        EXPECT_EQ(q.target_time, d.target_time) << d.name;
        EXPECT_EQ(q.source_time, 1700000000) << d.name;
        const std::string event_name = std::string("data/") + d.name;
        ASSERT_TRUE(seen.count(event_name)) << d.name;
        EXPECT_TRUE(seen.at(event_name).failed) << d.name;
        EXPECT_EQ(seen.at(event_name).reason, 0xA003) << d.name;
        // shorter.bin must still have its 1000 bytes: a declined file is neither cut off nor
        // extended.
        EXPECT_EQ(std::filesystem::file_size(tree.dest + "/data/" + d.name), d.target_size) << d.name;
    }
    // Exactly two questions in all, so none was asked about a file that matched.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    EXPECT_TRUE(peer.end());
}

// Each stage builds on the one before: an aborted run, a run that completes it from the record,
// and further runs that must find everything in place.
TEST(TransferExisting, RunAgainMovesNothing) {
    ServerTree tree;
    tree.add_file("data/a.txt", 5000, 1);
    tree.add_file("data/big.bin", 6 * kMiB, 2);
    tree.add_file("data/sub/z.txt", 7000, 3);
    const std::vector<std::string> names = {"data/a.txt", "data/big.bin", "data/sub/z.txt"};
    // First an interrupted run, then one that continues it from the record.
    std::string record;
    {
        ProxyPeer peer(tree.root);
        // 8 * 2 MiB is 2 MiB/s in bits. big.bin then takes about three seconds, long enough to be
        // interrupted.
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, 8 * 2 * kMiB);
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"});
        ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for all of a.txt and one MiB of big.bin, so that the abort falls inside the large
        // file.
        while (bytes_reported(peer.transfer_events(op)) < 5000 + kMiB && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(peer.call(cmd::operation::on_abort, term, op, [](Message& m) {
            m.set_uint16("OOA1", 0x9FFD);
            m.set_bool("OOA2", true);
        }));
        ASSERT_TRUE(stopped(peer, term, op));
        record = record_path(peer.transfer_events(op));
        ASSERT_FALSE(record.empty());
        EXPECT_FALSE(std::filesystem::exists(tree.dest + "/data/big.bin"));
        EXPECT_TRUE(peer.end());
    }
    {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"}, record);
        ASSERT_TRUE(peer.run(term, op));
        ASSERT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
        // All three files together are 5000 + 6291456 + 7000 = 6303456 bytes. a.txt was finished
        // in the first run and adds nothing, so the sum stays below that even if the bytes of
        // big.bin already on disk are reported again.
        EXPECT_LT(bytes_reported(peer.transfer_events(op)), 5000 + 6 * kMiB + 7000);
        EXPECT_TRUE(peer.end());
    }
    for (const auto& n : names) {
        EXPECT_EQ(sha256_file(tree.dest + "/" + n), sha256_file(tree.session + "/" + n)) << n;
        // The modification time must match down to the nanosecond, also for the file put together
        // from two runs. The later runs recognise finished files by size and time.
        const auto local = mtime_of(tree.dest + "/" + n), source = mtime_of(tree.session + "/" + n);
        EXPECT_EQ(local.tv_sec, source.tv_sec) << n;
        EXPECT_EQ(local.tv_nsec, source.tv_nsec) << n;
    }
    // A third run, with the record kept and with the record gone (the client
    // deletes it once the download completed): nothing moves, nothing is asked.
    for (const std::string& given : {record, std::string()}) {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/data"}, given);
        ASSERT_TRUE(peer.run(term, op));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0})) << given;
        const auto events = peer.transfer_events(op);
        EXPECT_EQ(bytes_reported(events), 0u) << given;
        // Nothing is left to come, so the files were recognised while the sources were being
        // listed and not first when their turn came.
        EXPECT_EQ(events.at(0).values.at(1), 0u) << given;
        const auto seen = outcomes(events);
        for (const auto& n : names) {
            ASSERT_TRUE(seen.count(n)) << n;
            // Files that are skipped still get their start and end events, so each one is
            // accounted for.
            EXPECT_TRUE(seen.at(n).started && seen.at(n).ended) << n;
        }
        // Without the record, size and time are what shows that the files are there. A question
        // here would mean that one of them was taken for a different file.
        EXPECT_TRUE(peer.confirmations().empty()) << given;
        EXPECT_TRUE(peer.end());
    }
}
