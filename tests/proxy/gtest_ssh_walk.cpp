// The plan of a transfer from a real OpenSSH server, walked on several SFTP
// channels at once, against the same sources walked folder by folder on the
// main channel: the same files in the same order with the same sizes, times
// and reasons, the same folders and empty folders. The client hears of a
// transfer in the plan's order, so the same plan is the same event order.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include "proxy/ssh/SshServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace proxytest;
namespace fs = std::filesystem;

namespace {

// The test's own connection to its sshd, logged in and on the session.
std::unique_ptr<proxy::SshServer> open_server(const SshSession& s) {
    auto c = std::make_shared<proxy::SshConnection>();
    proxy::SshOptions o;
    o.host = "127.0.0.1";
    o.port = s.sshd.port();
    o.user = s.sshd.user();
    o.identity = s.sshd.identity();
    o.timeout_seconds = 10;
    if (!c->connect_tcp(o) || !c->handshake() || !c->authenticate() || !c->open_sftp()) return nullptr;
    auto server = std::make_unique<proxy::SshServer>(c);
    return server->open_session(s.sessions, SshSession::kSession) ? std::move(server) : nullptr;
}

// One line a file or folder, in the plan's order.
std::vector<std::string> lines_of(const proxy::TransferPlan& plan) {
    std::vector<std::string> out;
    for (const auto& f : plan.files) {
        std::ostringstream line;
        line << "file " << f.source_index << " " << f.name << " " << f.size << " " << f.mtime_ns << " " << std::hex
             << f.failure;
        out.push_back(line.str());
    }
    for (const auto& parts : plan.folders) {
        std::string line = "folder";
        for (const auto& p : parts) line += " " + p;
        out.push_back(line);
    }
    out.push_back("empty folders " + std::to_string(plan.empty_folders));
    return out;
}

std::uint16_t failure_of(const proxy::TransferPlan& plan, const std::string& name) {
    for (const auto& f : plan.files)
        if (f.name == name) return f.failure ? f.failure : 1;
    return 0;
}

}  // namespace

TEST(SshWalk, OnSeveralChannelsThePlanIsTheOneOfTheWalkFolderByFolder) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    s.add_file("top/a.txt", 10, 1);
    s.add_file("top/b/c/d/deep.txt", 2000, 2);
    s.add_file("top/b/c/beside.txt", 0, 3);
    fs::create_directories(s.session + "/top/empty");
    fs::create_directories(s.session + "/top/b/c/empty-too");
    // More entries than one directory read answers, and more folders than
    // the channels take at once.
    for (int i = 0; i < 350; ++i) s.add_file("top/many/f" + std::to_string(i), static_cast<std::size_t>(i), 4);
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 3; ++j)
            s.add_file("top/wide/w" + std::to_string(i) + "/g" + std::to_string(j), 100, static_cast<unsigned>(i + j));
    fs::create_symlink("a.txt", s.session + "/top/link-file");
    fs::create_symlink("b", s.session + "/top/link-dir");
    fs::create_symlink(s.sshd.identity(), s.session + "/top/outside");
    fs::create_symlink("nowhere", s.session + "/top/dangling");
    s.add_file("top/bell\a.txt", 5, 5);
    s.add_file("top/new\nline", 5, 6);
    fs::create_directory_symlink("top", s.session + "/top-link");
    auto server = open_server(s);
    ASSERT_TRUE(server) << s.sshd.log();
    const std::vector<std::string> sources = {"/session/top", "/session/../escape", "/session/top/a.txt",
                                              "/session/missing", "/session/top-link/b"};
    const proxy::TransferPlan serial = server->plan_folder_by_folder(sources, false);
    const proxy::TransferPlan parallel = server->plan(sources, false);
    ASSERT_FALSE(server->lost());
    EXPECT_EQ(lines_of(parallel), lines_of(serial));
    // What both must hold, so that they are not equally wrong.
    // top: 474 files and 5 entries that fail; the refused source, a.txt,
    // the missing one; the two files below top-link/b.
    EXPECT_EQ(parallel.files.size(), 474u + 5u + 3u + 2u);
    EXPECT_EQ(failure_of(parallel, "top/outside"), 0xA003);
    EXPECT_EQ(failure_of(parallel, "top/link-dir"), 0xA003);
    EXPECT_EQ(failure_of(parallel, "top/link-file"), 1);
    EXPECT_EQ(failure_of(parallel, "top/wide/w39/g2"), 1);
    EXPECT_EQ(failure_of(parallel, "top/b/c/d/deep.txt"), 1);
    EXPECT_NE(failure_of(parallel, "top/dangling"), 0);
    EXPECT_NE(failure_of(parallel, "top/dangling"), 1);
    EXPECT_EQ(parallel.empty_folders, 2u + 1u);  // top/empty, top/b/c/empty-too and the latter again below top-link/b
}

// A server that allows few sessions refuses some of the channels asked for
// at once: the walk goes on over those it gave (or, with none, folder by
// folder), with the same plan.
TEST(SshWalk, AServerThatGivesFewChannelsIsWalkedOnThoseItGives) {
    for (int sessions : {1, 3}) {
        SCOPED_TRACE(sessions);
        SshSession s("Match all\n  MaxSessions " + std::to_string(sessions) + "\n");
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        for (int d = 0; d < 12; ++d)
            for (int f = 0; f < 30; ++f)
                s.add_file("top/d" + std::to_string(d) + "/f" + std::to_string(f), 10, static_cast<unsigned>(f));
        auto server = open_server(s);
        ASSERT_TRUE(server) << s.sshd.log();
        const std::vector<std::string> sources = {"/session/top"};
        const proxy::TransferPlan serial = server->plan_folder_by_folder(sources, false);
        const proxy::TransferPlan parallel = server->plan(sources, false);
        ASSERT_FALSE(server->lost());
        EXPECT_EQ(lines_of(parallel), lines_of(serial));
        EXPECT_EQ(parallel.files.size(), 12u * 30u);
    }
}
