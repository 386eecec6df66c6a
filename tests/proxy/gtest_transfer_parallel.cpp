// Trees written by several writers at once: the client still hears of the
// files in the walk's order, each started, moved and ended before the next;
// no final name ever holds a partial file; a proxy killed mid-tree leaves a
// destination that the next transfer completes byte for byte.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// A tree of `folders` folders of `per_folder` files each, of mixed small
// sizes (some empty, some above the event step), and a few larger files.
std::vector<std::string> make_tree(ServerTree& tree, int folders, int per_folder) {
    std::vector<std::string> names;
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < per_folder; ++f) {
            const std::string name = "tree/d" + std::to_string(d) + "/f" + std::to_string(f);
            const std::size_t size = (f % 7 == 0) ? 0 : (f % 11 == 0) ? 3 * 1024 * 1024 + f : 1000 + 37 * f;
            tree.add_file(name, size, static_cast<unsigned>(d * 1000 + f + 1));
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void expect_same_tree(const ServerTree& tree, const std::vector<std::string>& names) {
    for (const auto& n : names)
        ASSERT_EQ(sha256_file(tree.dest + "/" + n), sha256_file(tree.session + "/" + n)) << n;
    for (auto& e : std::filesystem::recursive_directory_iterator(tree.dest))
        EXPECT_NE(e.path().filename().string().rfind(".part.", 0), 0u) << e.path();
}

// The events of one file in a row: started, moved, ended; the files in the
// order of `names`.
void expect_files_in_order(const std::vector<TransferEvent>& events, const std::vector<std::string>& names,
                           const std::map<std::string, std::uint64_t>* sizes) {
    std::size_t next = 0;
    std::string open;
    std::uint64_t moved = 0;
    for (const auto& e : events) {
        if (e.command != 4) continue;
        if (e.flags == 128) {
            ASSERT_TRUE(open.empty()) << "started " << e.path << " inside " << open;
            ASSERT_LT(next, names.size());
            ASSERT_EQ(e.path, names[next]) << "file " << next;
            open = e.path;
            moved = 0;
        } else if (e.flags == 32) {
            ASSERT_FALSE(open.empty());
            moved += e.values.at(0);
        } else if (e.flags == 64) {
            ASSERT_EQ(e.path, open);
            if (sizes) {
                EXPECT_EQ(moved, sizes->at(open)) << open;
            }
            open.clear();
            ++next;
        }
    }
    EXPECT_EQ(next, names.size());
}

std::map<std::string, std::uint64_t> sizes_of(const ServerTree& tree, const std::vector<std::string>& names) {
    std::map<std::string, std::uint64_t> out;
    for (const auto& n : names) out[n] = std::filesystem::file_size(tree.session + "/" + n);
    return out;
}

// Watches the destination's folders while a transfer runs: a file that
// turns up under a final name must already hold all its bytes.
class FinalNameWatch {
public:
    FinalNameWatch(const std::string& root, int folders, std::map<std::string, std::uint64_t> sizes)
        : root_(root), sizes_(std::move(sizes)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
        std::filesystem::create_directories(root + "/tree");
        for (int d = 0; d < folders; ++d) {
            const std::string dir = root + "/tree/d" + std::to_string(d);
            std::filesystem::create_directories(dir);
            dirs_[inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CREATE)] = "tree/d" + std::to_string(d);
        }
        thread_ = std::thread([this] { loop(); });
    }
    ~FinalNameWatch() {
        finish();
        close(fd_);
        close(stop_pipe_[0]);
        close(stop_pipe_[1]);
    }
    // Reads what is left and stops watching: the files that showed up short.
    std::vector<std::string> short_files() {
        finish();
        return short_;
    }
    int seen() const { return seen_; }

private:
    void finish() {
        if (!thread_.joinable()) return;
        const char stop = 1;
        if (write(stop_pipe_[1], &stop, 1) != 1) ADD_FAILURE() << "watch not stopped";
        thread_.join();
    }
    void loop() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (bool stopping = false;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (!stopping && poll(fds, 2, -1) < 0) return;
            stopping = stopping || (fds[1].revents & POLLIN);
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (stopping) return;  // drained
                continue;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const std::string name = e->len ? e->name : "";
                if (name.empty() || name.rfind(".part.", 0) == 0) continue;
                const std::string rel = dirs_[e->wd] + "/" + name;
                struct stat st;
                if (lstat((root_ + "/" + rel).c_str(), &st) != 0) continue;
                ++seen_;
                auto it = sizes_.find(rel);
                if (it == sizes_.end() || static_cast<std::uint64_t>(st.st_size) != it->second) short_.push_back(rel);
            }
        }
    }
    std::string root_;
    std::map<std::string, std::uint64_t> sizes_;
    std::map<int, std::string> dirs_;
    int fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::atomic<int> seen_{0};
    std::vector<std::string> short_;
    std::thread thread_;
};

}  // namespace

TEST(ParallelTransfer, EventsFollowTheWalkAndNoFinalNameHoldsAPartialFile) {
    ServerTree tree;
    const int folders = 6;
    const auto names = make_tree(tree, folders, 150);
    const auto sizes = sizes_of(tree, names);
    FinalNameWatch watch(tree.dest, folders, sizes);
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    EXPECT_EQ(watch.short_files(), std::vector<std::string>{});
    EXPECT_EQ(watch.seen(), static_cast<int>(names.size()));
    auto events = peer.transfer_events(op);
    expect_files_in_order(events, names, &sizes);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().command * 256 + events.back().flags, 4u * 256 + 8);  // completed, last
    expect_same_tree(tree, names);
    EXPECT_TRUE(peer.end());
}

TEST(ParallelTransfer, ExistingTargetsAreAskedAboutInOrderWhateverTheWritersDo) {
    ServerTree tree;
    const auto names = make_tree(tree, 2, 40);
    // Small and large files already there; the answers alternate.
    std::set<std::string> present;
    for (std::size_t i = 3; i < names.size(); i += 9) {
        std::filesystem::create_directories(std::filesystem::path(tree.dest + "/" + names[i]).parent_path());
        write_file(tree.dest + "/" + names[i], "old");
        present.insert(names[i]);
    }
    ProxyPeer peer(tree.root);
    std::vector<std::string> asked;
    peer.on_confirm = [&](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        if (q.id() != cmd::operation::confirm::cocf_transfer_initiator) return;
        std::u16string target;
        q.get_nts("CI1", &target);
        asked.push_back(utf8(target).substr(tree.dest.size() + 1));
        a.set_bool("CIA1", asked.size() % 2 == 1);
    };
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    ASSERT_EQ(asked, std::vector<std::string>(present.begin(), present.end()));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const std::string got = read_file(tree.dest + "/" + asked[i]);
        if (i % 2 == 0) EXPECT_EQ(sha256_file(tree.dest + "/" + asked[i]), sha256_file(tree.session + "/" + asked[i]));
        else EXPECT_EQ(got, "old") << asked[i];
    }
    // A refused file fails in its place in the order; the question comes
    // before the file is started.
    std::size_t next = 0;
    for (const auto& e : peer.transfer_events(op)) {
        if (e.command != 4 || (e.flags != 128 && e.flags != 2)) continue;
        ASSERT_LT(next, names.size());
        EXPECT_EQ(e.path, names[next]);
        ++next;
    }
    EXPECT_EQ(next, names.size());
    EXPECT_TRUE(peer.end());
}

TEST(ParallelTransfer, AProxyKilledMidTreeIsResumedByteForByte) {
    ServerTree tree;
    const auto names = make_tree(tree, 4, 120);
    const auto sizes = sizes_of(tree, names);
    std::uint64_t total = 0;
    for (const auto& [n, s] : sizes) total += s;
    tree.set_faults("crash-after=" + std::to_string(total / 2) + "\n");
    std::string record;
    {
        ProxyPeer peer(tree.root);
        std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
        ASSERT_NE(term, 0);
        std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"});
        peer.run(term, op, 20000);
        ASSERT_TRUE(peer.wait_closed(10000));
        record = record_path(peer.transfer_events(op));
        ASSERT_FALSE(record.empty());
        // Whatever holds a final name holds all of it.
        for (const auto& [n, s] : sizes)
            if (std::filesystem::exists(tree.dest + "/" + n)) {
                EXPECT_EQ(std::filesystem::file_size(tree.dest + "/" + n), s) << n;
            }
    }
    EXPECT_EQ(tree.faults(), "");
    ProxyPeer peer(tree.root);
    peer.on_confirm = [](const Message& q, Message& a) {
        if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        if (q.id() == cmd::operation::confirm::cocf_transfer_initiator) a.set_bool("CIA1", true);
    };
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"}, record);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    // Files recorded complete report no bytes: only the order is checked.
    expect_files_in_order(peer.transfer_events(op), names, nullptr);
    expect_same_tree(tree, names);
    EXPECT_TRUE(peer.end());
}

// A pass stopped before its record held a file leaves that file's partial
// name behind; the next pass, which writes the file whole, takes it away.
TEST(ParallelTransfer, APartialLeftByAnEarlierPassIsRemovedWithTheWholeFile) {
    ServerTree tree;
    const auto names = make_tree(tree, 2, 20);
    for (const auto& n : names) {
        const auto slash = n.rfind('/');
        const std::string folder = tree.dest + "/" + n.substr(0, slash);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/.part." + n.substr(slash + 1)) << "left by a stopped pass";
    }
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/tree"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    expect_same_tree(tree, names);
    EXPECT_TRUE(peer.end());
}
