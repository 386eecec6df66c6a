// A transfer from an SSH server run again into the same folder: the server
// keeps whole seconds only, and the files already there are still taken as
// downloaded.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// Downloads the same three files twice from an SSH server into one folder and checks that the
// second run moves no bytes. Both runs go through the same loop with a new ProxyPeer each, while
// the SshSession and its destination folder stay. Bytes moved and files ended are counted from the
// transfer's events, then content and times are compared on disk.
constexpr std::uint64_t kMiB = 1024 * 1024;

// If stat fails, the zeroed struct gives second 0, which does not match the time the test expects.
struct timespec mtime_of(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

}  // namespace

TEST(SshExisting, RunAgainWithoutTheRecordMovesNothing) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    const std::vector<std::string> names = {"trip/a.txt", "trip/photos/b.jpg", "trip/photos/c.bin"};
    s.add_file(names[0], 5000, 1);
    s.add_file(names[1], 3 * kMiB + 17, 2);
    s.add_file(names[2], 20000, 3);
    // A fraction of a second that SFTP does not carry.
    for (const auto& n : names) {
        // The first entry is the access time, left as it is by UTIME_OMIT; the second is the
        // modification time.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 987654321}};
        ASSERT_EQ(utimensat(AT_FDCWD, (s.session + "/" + n).c_str(), times, 0), 0);
    }
    for (int run = 0; run < 2; ++run) {
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/trip"});
        ASSERT_TRUE(peer.run(term, op));
        EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0})) << run;
        std::uint64_t moved = 0;
        std::size_t ended = 0;
        for (const auto& e : peer.transfer_events(op)) {
            if (e.command == 4 && e.flags == 32) moved += e.values.at(0);
            if (e.command == 4 && e.flags == 64) ++ended;
        }
        EXPECT_EQ(ended, names.size()) << run;
        // The first run has to move 5000 + 3145745 + 20000 = 3170745 bytes, the second none,
        // though all three files still count as ended in both.
        EXPECT_EQ(moved, run == 0 ? 5000 + 3 * kMiB + 17 + 20000 : 0u) << run;
        const auto asked = peer.confirmations();
        // Files that are already there must be recognised without asking the user about them.
        EXPECT_EQ(std::count(asked.begin(), asked.end(), cmd::operation::confirm::cocf_transfer_initiator), 0) << run;
        EXPECT_TRUE(peer.end());
        for (const auto& n : names) {
            EXPECT_EQ(sha256_file(s.dest + "/" + n), sha256_file(s.session + "/" + n)) << n;
            EXPECT_EQ(mtime_of(s.dest + "/" + n).tv_sec, 1700000000) << n;
        }
    }
}
