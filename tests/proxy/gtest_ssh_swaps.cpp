// Entries of a session swapped for links after the transfer was planned: a
// file for a link to a file outside the session, a folder for a link to a
// folder outside; through the small files fetched ahead and through the
// files opened one by one. Canary files outside are watched with inotify:
// no open may reach them and no byte of them the destination.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKiB = 1024;

// Watches files for any open or read; what was touched, by path.
class Canaries {
public:
    explicit Canaries(const std::vector<std::string>& paths) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& p : paths) watches_[inotify_add_watch(fd_, p.c_str(), IN_OPEN | IN_ACCESS)] = p;
    }
    ~Canaries() { close(fd_); }
    bool ok() const { return fd_ >= 0 && watches_.count(-1) == 0; }
    std::vector<std::string> touched() const {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                auto it = watches_.find(e->wd);
                if (it != watches_.end()) out.push_back(it->second);
                p += sizeof(inotify_event) + e->len;
            }
        return out;
    }

private:
    int fd_;
    std::map<int, std::string> watches_;
};

const char kCanary[] = "CANARY-OUTSIDE-THE-SESSION";

void write_canary(const std::string& path, std::size_t size) {
    std::string data;
    while (data.size() < size) data += kCanary;
    data.resize(size);
    write_file(path, data);
}

// The files that failed (with their reason) and those that ended.
std::pair<std::map<std::string, std::uint16_t>, std::set<std::string>> ends_of(ProxyPeer& peer, std::uint16_t op) {
    std::map<std::string, std::uint16_t> failed;
    std::set<std::string> ended;
    for (const auto& e : peer.transfer_events(op)) {
        if (e.command == 4 && e.flags == 2) failed[e.path] = e.reason;
        if (e.command == 4 && e.flags == 64) ended.insert(e.path);
    }
    return {failed, ended};
}

}  // namespace

TEST(SshSwaps, LinksSwappedInAfterThePlanReadNothingOutside) {
    struct Run {
        const char* what;
        std::uint64_t limit_bits;  // a limit reads every file on its own, without the read-ahead
    };
    const Run runs[] = {{"read ahead and streamed", ~0ull}, {"every file on its own", 8ull * 256 * 1024 * 1024}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        SshSession s;
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        const std::string outside = s.base + "/outside";
        fs::create_directories(outside + "/dir");
        write_canary(outside + "/small.txt", 4 * kKiB);
        write_canary(outside + "/big.bin", 2048 * kKiB);
        write_canary(outside + "/dir/inner-small.txt", 4 * kKiB);
        write_canary(outside + "/dir/inner-big.bin", 2048 * kKiB);
        s.add_file("a-first.txt", 1000, 1);
        // More than the read-ahead holds, so that the swapped files are
        // still to be fetched when the swap happens.
        for (int i = 0; i < 150; ++i) s.add_file("fill/f" + std::to_string(1000 + i), 240 * kKiB, 10 + i);
        s.add_file("swap-small.txt", 4 * kKiB, 2);
        s.add_file("swap-big.bin", 2048 * kKiB, 3);
        s.add_file("swap-dir/inner-small.txt", 4 * kKiB, 4);
        s.add_file("swap-dir/inner-big.bin", 2048 * kKiB, 5);
        s.add_file("keep-small.txt", 4 * kKiB, 6);
        s.add_file("keep-big.bin", 2048 * kKiB, 7);
        write_file(s.dest + "/a-first.txt", "old");
        Canaries canaries({outside + "/small.txt", outside + "/big.bin", outside + "/dir/inner-small.txt",
                           outside + "/dir/inner-big.bin", outside + "/dir"});
        ASSERT_TRUE(canaries.ok());
        // The overwrite question for the first file comes after the plan and
        // before any swapped entry is opened: the swap happens there.
        std::atomic<bool> swapped{false};
        ProxyPeer peer("");
        peer.on_confirm = [&](const Message& q, Message& a) {
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
            if (q.id() != cmd::operation::confirm::cocf_transfer_initiator) return;
            fs::remove(s.session + "/swap-small.txt");
            fs::create_symlink(outside + "/small.txt", s.session + "/swap-small.txt");
            fs::remove(s.session + "/swap-big.bin");
            fs::create_symlink(outside + "/big.bin", s.session + "/swap-big.bin");
            fs::remove_all(s.session + "/swap-dir");
            fs::create_directory_symlink(outside + "/dir", s.session + "/swap-dir");
            swapped = true;
            a.set_bool("CIA1", true);
        };
        std::uint16_t term = s.open(peer, run.limit_bits);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::vector<std::string> sources;
        for (const char* n : {"a-first.txt", "fill", "swap-small.txt", "swap-big.bin", "swap-dir", "keep-small.txt",
                              "keep-big.bin"})
            sources.push_back(std::string("/session/") + n);
        std::uint16_t op = peer.create_transfer(term, s.dest, sources);
        ASSERT_TRUE(peer.run(term, op, 120000));
        EXPECT_TRUE(swapped);
        EXPECT_EQ(canaries.touched(), std::vector<std::string>{}) << "a file outside the session was opened";
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
        auto [failed, ended] = ends_of(peer, op);
        for (const char* n : {"swap-small.txt", "swap-big.bin", "swap-dir/inner-small.txt", "swap-dir/inner-big.bin"}) {
            EXPECT_EQ(failed[n], 0xA003) << n;
            EXPECT_FALSE(ended.count(n)) << n;
            EXPECT_FALSE(fs::exists(s.dest + "/" + n)) << n;
        }
        EXPECT_EQ(failed.size(), 4u);
        for (const char* n : {"a-first.txt", "keep-small.txt", "keep-big.bin", "fill/f1149"}) {
            EXPECT_TRUE(ended.count(n)) << n;
            EXPECT_EQ(sha256_file(s.dest + "/" + n), sha256_file(s.session + "/" + n)) << n;
        }
        EXPECT_EQ(ended.size(), 3u + 150u);
        for (auto& e : fs::recursive_directory_iterator(s.dest)) {
            if (!e.is_regular_file()) continue;
            EXPECT_EQ(read_file(e.path().string()).find(kCanary), std::string::npos) << e.path();
        }
        EXPECT_TRUE(peer.end());
    }
}

// A folder swapped for a link to a folder outside between its lstat and its
// open, or between the end of its listing and the look at its real path
// after it (the server swaps it right after answering the lstat, or the
// directory read's end): the folder fails, is never opened where the link
// leads, and nothing of it is planned.
TEST(SshSwaps, AFolderSwappedForALinkAsItIsWalkedIsNeverOpened) {
    for (const char* when : {"swap", "swap-listed"}) {
        SCOPED_TRACE(when);
        const std::string outside = make_temp_dir("outside");
        ASSERT_FALSE(outside.empty());
        fs::create_directories(outside + "/dir");
        write_canary(outside + "/dir/inner.txt", 4 * kKiB);
        {
            SshSession s(std::string("Subsystem sftp ") + VTDL_HOSTILE_SFTP + " " + when + "=sub:" + outside + "/dir");
            ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
            s.add_file("tree/keep.txt", 3000, 1);
            s.add_file("tree/sub/own.txt", 4 * kKiB, 2);
            Canaries canaries({outside + "/dir", outside + "/dir/inner.txt"});
            ASSERT_TRUE(canaries.ok());
            ProxyPeer peer("");
            std::uint16_t term = s.open(peer);
            ASSERT_NE(term, 0) << s.sshd.log();
            std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/tree"});
            ASSERT_TRUE(peer.run(term, op, 60000));
            EXPECT_TRUE(fs::is_symlink(s.session + "/tree/sub")) << "the server did not swap the folder";
            EXPECT_EQ(canaries.touched(), std::vector<std::string>{}) << "a folder outside the session was opened";
            EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
            auto [failed, ended] = ends_of(peer, op);
            EXPECT_EQ(failed, (std::map<std::string, std::uint16_t>{{"tree/sub", 0xA003}}));
            EXPECT_EQ(ended, std::set<std::string>{"tree/keep.txt"});
            EXPECT_FALSE(fs::exists(s.dest + "/tree/sub/inner.txt"));
            EXPECT_FALSE(fs::exists(s.dest + "/tree/sub/own.txt"));
            EXPECT_TRUE(peer.end());
        }
        remove_tree(outside);
    }
}
