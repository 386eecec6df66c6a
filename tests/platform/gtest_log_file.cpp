/*
 * Checks that platform::open_locked_append() opens a log file for appending, creates it with mode
 * 0600 if needed, and lets one holder at a time have it. Failures are read as -1 plus
 * platform::last_error(). Each test works in its own temporary folder.
 */
#include "platform/log_file.h"
#include "platform/platform.h"

#include "support_temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives an empty string when the file cannot be opened.
std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OpenLockedAppend, CreatesPrivateFileAndAppends)
{
    TempDir dir;
    const std::string path = dir.file("app.log");
    {
        std::ofstream(path) << "old\n";
        chmod(path.c_str(), 0644);  // an existing file keeps its mode
    }
    const int fd = platform::open_locked_append(path);
    ASSERT_GE(fd, 0);
    lseek(fd, 0, SEEK_SET);  // O_APPEND writes at the end regardless
    ASSERT_EQ(write(fd, "new\n", 4), 4);
    close(fd);
    EXPECT_EQ(read_file(path), "old\nnew\n");

    const std::string fresh = dir.file("fresh.log");
    const int fd2 = platform::open_locked_append(fresh);
    ASSERT_GE(fd2, 0);
    struct stat st{};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fcntl(fd2, F_GETFD) & FD_CLOEXEC);
    close(fd2);
}

TEST(OpenLockedAppend, SecondHolderFailsUntilTheFirstCloses)
{
    TempDir dir;
    const std::string path = dir.file("app.log");
    const int first = platform::open_locked_append(path);
    ASSERT_GE(first, 0);

    // Cleared first, so the code checked below must come from the refused call.
    platform::set_last_error(0);
    EXPECT_EQ(platform::open_locked_append(path), -1);
    EXPECT_EQ(platform::last_error(), static_cast<std::uint32_t>(EWOULDBLOCK));

    // Another process is refused as well.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit() so that it does not run the rest of the test program; its exit
    // code carries the result.
    if (child == 0)
        _exit(platform::open_locked_append(path) == -1 && platform::last_error() == EWOULDBLOCK ? 0 : 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The forked child held a copy of this descriptor. It has been reaped by now, so this close
    // drops the last one and frees the lock.
    close(first);
    const int again = platform::open_locked_append(path);
    EXPECT_GE(again, 0);
    close(again);
}

TEST(OpenLockedAppend, MissingFolderIsNotCreated)
{
    TempDir dir;
    EXPECT_EQ(platform::open_locked_append(dir.file("no/such/app.log")), -1);
    // Only the file itself may be created, not the folders above it.
    EXPECT_EQ(platform::last_error(), static_cast<std::uint32_t>(ENOENT));
}

}  // namespace
