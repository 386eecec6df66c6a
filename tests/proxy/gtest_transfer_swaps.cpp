// Entries of the session swapped after the transfer was planned: a file for
// a link to a file outside, a folder for a link to a folder outside, a file
// for a fifo. The proxy refuses each when it opens it; inotify watches the
// files outside, and any open of them fails the test.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

using namespace proxytest;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Every open or read of what lies below `folder` (its own entries, and the
// folders named), gathered until read.
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<std::string>& folders) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const auto& f : folders) names_[inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_ACCESS)] = f;
    }
    ~OpenWatch() { close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    std::vector<std::string> opened() {
        std::vector<std::string> out;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                out.push_back(names_[e->wd] + "/" + (e->len ? e->name : ""));
            }
        }
        return out;
    }

private:
    int fd_ = -1;
    std::map<int, std::string> names_;
};

bool wait_for_start(ProxyPeer& peer, std::uint16_t op, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : peer.transfer_events(op))
            if (e.command == 4 && e.flags == 128 && e.path == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Polls the started operation until it no longer works, then shuts it down.
bool wait_until_done(ProxyPeer& peer, std::uint16_t term, std::uint16_t op) {
    namespace cmd = zrptpipc::cmd;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool working = true; working;) {
        auto w = peer.call(cmd::operation::is_working, term, op);
        if (!w || w->get_bool("OW1", &working) != 0 || std::chrono::steady_clock::now() > deadline) return false;
        if (working) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto sd = peer.call(cmd::operation::shutdown, term, op);
    return sd && sd->result() == 0;
}

}  // namespace

TEST(TransferSwaps, EntriesSwappedForLinksOutsideAfterThePlanAreNeverOpened) {
    ServerTree tree;
    const std::string outside = tree.base + "/outside";
    std::filesystem::create_directories(outside + "/dir");
    write_file(outside + "/canary.txt", "canary");
    write_file(outside + "/dir/inner.txt", "outside inner");
    // The first file takes a while under the limit; the others are swapped meanwhile.
    tree.add_file("first.bin", 3 * kMiB / 2, 1);
    struct Swap {
        const char* source;   // below the session
        const char* file;     // the planned file it gives
        std::function<void(const std::string& path)> swap;
    };
    const std::vector<Swap> swaps = {
        {"abs.txt", "abs.txt", [&](const std::string& p) { ASSERT_EQ(symlink((outside + "/canary.txt").c_str(), p.c_str()), 0); }},
        {"rel.txt", "rel.txt", [](const std::string& p) { ASSERT_EQ(symlink("../../../outside/canary.txt", p.c_str()), 0); }},
        {"fifo.txt", "fifo.txt", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"dir", "dir/inner.txt", [&](const std::string& p) { ASSERT_EQ(symlink((outside + "/dir").c_str(), p.c_str()), 0); }},
        {"parent", "parent/deep/inner.txt",
         [&](const std::string& p) { ASSERT_EQ(symlink(outside.c_str(), p.c_str()), 0); }},
    };
    std::vector<std::string> sources{"/session/first.bin"};
    for (const auto& s : swaps) {
        tree.add_file(s.file, 5000, 2);
        sources.push_back(std::string("/session/") + s.source);
    }
    std::filesystem::create_directories(outside + "/deep");
    write_file(outside + "/deep/inner.txt", "outside deep");
    OpenWatch watch({outside, outside + "/dir", outside + "/deep"});

    ProxyPeer peer(tree.root);
    const std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession, 8 * kMiB);  // 1 MiB/s
    ASSERT_NE(term, 0);
    const std::uint16_t op = peer.create_transfer(term, tree.dest, sources);
    ASSERT_TRUE(peer.call(zrptpipc::cmd::operation::start, term, op));
    ASSERT_TRUE(wait_for_start(peer, op, "first.bin"));
    for (const auto& s : swaps) {
        const std::string path = tree.session + "/" + s.source;
        std::filesystem::remove_all(path);
        s.swap(path);
    }
    ASSERT_TRUE(wait_until_done(peer, term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));

    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    auto events = peer.transfer_events(op);
    for (const auto& s : swaps) {
        bool failed = false;
        for (const auto& e : events) {
            EXPECT_FALSE(e.command == 4 && e.flags == 64 && e.path == s.file) << s.file << " reported ended";
            if (e.command == 4 && e.flags == 2 && e.path == s.file) {
                failed = true;
                EXPECT_EQ(e.reason, 0xA003) << s.file;
            }
        }
        EXPECT_TRUE(failed) << s.file;
        EXPECT_FALSE(std::filesystem::exists(tree.dest + "/" + s.file)) << s.file;
    }
    EXPECT_EQ(sha256_file(tree.dest + "/first.bin"), sha256_file(tree.session + "/first.bin"));
    EXPECT_TRUE(peer.end());
}
