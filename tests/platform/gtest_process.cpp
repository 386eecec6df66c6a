/*
 * Runs real child processes through the two ways of starting one: detached, where the caller gets
 * a pid and need not wait, and captured, where it gets the output, or nothing plus an error code.
 * Detached children finish in their own time, so their tests poll /proc, an output file or the
 * reaped state up to a deadline. Where last_error() is checked, it is cleared before the call, so
 * a stale value cannot pass.
 */
#include "platform/platform.h"
#include "platform/process.h"

#include "support_temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until `done` holds or about five seconds have passed.
template <typename Pred>
bool eventually(Pred done)
{
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last check, so a condition met during the final sleep still counts.
    return done();
}

bool process_gone(pid_t pid)
{
    struct stat st{};
    // Only ENOENT counts as gone; another stat failure says nothing about the process.
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 && errno == ENOENT;
}

TEST(SpawnDetached, ChildIsReapedWithoutTheCallerWaiting)
{
    const pid_t pid = platform::spawn_detached("/bin/true", {});
    ASSERT_GT(pid, 0);
    // A zombie keeps its /proc entry until someone reaps it.
    EXPECT_TRUE(eventually([&] { return process_gone(pid); }));
    // Once reaped, the pid is no longer a child of this process; one still running would give 0
    // under WNOHANG.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(SpawnDetached, LeavesOtherChildrenToTheirOwnWaiter)
{
    // Exit status 7 must survive the reaping of the detached child: a reaper that waited for any
    // child could take it, and the waitpid below would fail with ECHILD.
    const pid_t mine = fork();
    ASSERT_GE(mine, 0);
    if (mine == 0)
        _exit(7);
    ASSERT_GT(platform::spawn_detached("/bin/true", {}), 0);
    int status = 0;
    ASSERT_EQ(waitpid(mine, &status, 0), mine);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST(SpawnDetached, ChildGetsArgumentsDevNullAndNoInheritedDescriptor)
{
    TempDir dir;
    const std::string out = dir.file("out");
    // Opened without O_CLOEXEC on purpose: the child must still not see it.
    const int leaked = open("/dev/zero", O_RDONLY);
    ASSERT_GE(leaked, 0);
    // The script opens descriptor 9 for its report, which would replace a leaked descriptor of
    // that number and spoil the check.
    ASSERT_NE(leaked, 9);
    // The links are read before any redirection touches the shell's own
    // descriptors; the report then goes through descriptor 9.
    const std::string script = "l=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); exec 9>\"$0.tmp\";"
                               " echo \"$l\" >&9; echo \"$1\" >&9; test -e /proc/$$/fd/" + std::to_string(leaked) +
                               " && echo leaked >&9; exec 9>&-; mv \"$0.tmp\" \"$0\"";
    // After -c and the script, sh takes the next argument as $0, here the output path, and the one
    // after it as $1.
    const pid_t pid = platform::spawn_detached("/bin/sh", {"-c", script, out, "two words"});
    close(leaked);
    ASSERT_GT(pid, 0);
    // The script writes under a .tmp name and renames it last, so once this path exists the report
    // is complete.
    ASSERT_TRUE(eventually([&] { return access(out.c_str(), F_OK) == 0; }));
    EXPECT_EQ(read_file(out), "/dev/null\n/dev/null\n/dev/null\ntwo words\n");
}

TEST(SpawnDetached, MissingExecutableReportsErrno)
{
    platform::set_last_error(0);
    EXPECT_EQ(platform::spawn_detached("/nonexistent/zrp-terminal-proxy", {}), -1);
    EXPECT_EQ(platform::last_error(), static_cast<std::uint32_t>(ENOENT));
}

TEST(RunAndCapture, Outcomes)
{
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> args;
        std::chrono::milliseconds timeout;
        // An empty string is a success without output; nullopt is a failure, even if the child had
        // already printed something, as with "partial" before exit 3.
        std::optional<std::string> expected;
        int error;  // last_error() when nothing is returned
    } cases[] = {
        {"stdout and stderr", "/bin/sh", {"-c", "echo banner 1.0; echo libs >&2"}, 5000ms,
         "banner 1.0\nlibs\n", 0},
        {"stdin is empty", "/bin/sh", {"-c", "cat; echo end"}, 5000ms, "end\n", 0},
        {"no output", "/bin/true", {}, 5000ms, "", 0},
        {"non-zero exit", "/bin/sh", {"-c", "echo partial; exit 3"}, 5000ms, std::nullopt, ECHILD},
        {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, 5000ms, std::nullopt, ECHILD},
        {"time-out", "/bin/sleep", {"5"}, 200ms, std::nullopt, ETIMEDOUT},
        {"closes output then hangs", "/bin/sh", {"-c", "exec >&- 2>&-; sleep 5"}, 200ms, std::nullopt,
         ETIMEDOUT},
        {"missing executable", "/nonexistent/proxy", {"--version"}, 5000ms, std::nullopt, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::set_last_error(0);
        const auto start = std::chrono::steady_clock::now();
        const auto result = platform::run_and_capture(c.path, c.args, c.timeout);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_EQ(result, c.expected);
        if (!c.expected) {
            EXPECT_EQ(platform::last_error(), static_cast<std::uint32_t>(c.error));
        }
    }
}

TEST(RunAndCapture, LargeOutputIsReadInFull)
{
    // More than a Linux pipe holds by default (64 KiB), so the child blocks unless its output is
    // drained while it runs.
    const auto out = platform::run_and_capture("/bin/sh", {"-c", "head -c 300000 /dev/zero"}, 10s);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), 300000u);
}

}  // namespace

// A detached child can be killed and waited for until reaped; a reaped pid
// is never signalled again.
TEST(SpawnDetached, KilledChildIsReapedAndNotSignalledAfterwards)
{
    // Sleeps far longer than both waits below, so being reaped within 5 s comes from the kill.
    const pid_t child = platform::spawn_detached("/bin/sleep", {"30"});
    ASSERT_GT(child, 0);
    EXPECT_FALSE(platform::detached_reaped(child));
    EXPECT_FALSE(platform::wait_detached_reaped(child, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    EXPECT_TRUE(platform::kill_detached(child));
    EXPECT_TRUE(platform::wait_detached_reaped(child, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
    EXPECT_TRUE(platform::detached_reaped(child));
    // Signal 0 only probes the pid; a zombie would still answer, so a failure shows the child was
    // reaped.
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_FALSE(platform::kill_detached(child));
    EXPECT_FALSE(platform::kill_detached(::getpid()));  // never ours
}
