/*
 * Checks the per-thread error value, the millisecond tick, the thread id and the install
 * directory. Where a second thread is involved, it is joined before its results are read, so the
 * captured locals need no lock.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

TEST(LastError, IsPerThread)
{
    platform::set_last_error(87);
    // Starts at 1 so that the 0 expected below must have been read by the new thread.
    std::uint32_t seen_in_other = 1, after_set_in_other = 0;
    std::thread([&] {
        seen_in_other = platform::last_error();
        platform::set_last_error(1235);
        after_set_in_other = platform::last_error();
    }).join();
    EXPECT_EQ(seen_in_other, 0u);
    EXPECT_EQ(after_set_in_other, 1235u);
    EXPECT_EQ(platform::last_error(), 87u);
}

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s and 250000000 ns give 5250. This is read before the tick, so a tick lagging behind it
    // wraps to a huge difference and fails.
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u
                                                     + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
    // Unsigned difference, so a wrap between the two reads still compares.
    EXPECT_LE(static_cast<std::uint32_t>(platform::tick_count() - expected), 1000u);
}

TEST(CurrentThreadId, IsTheKernelThreadId)
{
    // On Linux the main thread's id equals the process id, so the test body has to run on the main
    // thread.
    EXPECT_EQ(platform::current_thread_id(), static_cast<std::uint32_t>(getpid()));
    std::uint32_t other = 0;
    std::thread([&] { other = platform::current_thread_id(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, platform::current_thread_id());
}

TEST(InstallDir, EnvironmentReplacesTheConstantOnlyWhenNotEmpty)
{
    platform::set_install_dir_constant("/opt/registered");
    struct Case {
        const char* env;  // nullptr: unset
        const char* expected;
    } cases[] = {
        {nullptr, "/opt/registered"},
        {"", "/opt/registered"},
        {"/srv/staging", "/srv/staging"},
    };
    // The environment changes between rounds, so a directory cached in the first round would fail
    // the third.
    for (const auto& c : cases) {
        if (c.env)
            setenv("VTDL_INSTALL_DIR", c.env, 1);
        else
            unsetenv("VTDL_INSTALL_DIR");
        EXPECT_EQ(platform::install_dir(), c.expected) << (c.env ? c.env : "(unset)");
    }
}

}  // namespace
