// The speed limit over SSH, measured: for a big file read on its own and for
// many small files, set at connect and changed while the transfer runs. The
// rate over a window of a few seconds stays at the limit: never above it by
// more than the short burst the limiter allows, and below it only by what a
// loaded machine costs.
#include "support_proxy_peer.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// What a loaded machine may leave of the limit (under a load of 15-30 on
// this kind of machine a good limiter was seen at a third of it); a limiter
// that takes more than it lets through shows far below it (an eighth). Only
// a big file is held to it: its blocks span several replies, where that
// fault lives, while small files are paced by their round trips, which a
// busy machine stretches (6 MiB/s of 48 KiB files reached 1.2 MiB/s). Under
// ThreadSanitizer every byte costs many times more, so only the upper bound
// is held there.
constexpr double kSlowest = 0.2;
#if defined(__SANITIZE_THREAD__)
constexpr bool kLowerBound = false;
#else
constexpr bool kLowerBound = true;
#endif

// Bytes reported per arrival time.
std::vector<std::pair<Clock::time_point, std::uint64_t>> byte_reports(const std::vector<DataValue>& values) {
    std::vector<std::pair<Clock::time_point, std::uint64_t>> out;
    bool bytes_event = false;
    for (const auto& v : values) {
        if (v.type == zrptpipc::type_id_uint32) bytes_event = v.number == 0x04200000;
        else if (v.type == zrptpipc::type_id_uint64 && bytes_event) out.emplace_back(v.arrived, v.number);
    }
    return out;
}

// Bytes per second between two instants.
double rate_between(const std::vector<std::pair<Clock::time_point, std::uint64_t>>& reports, Clock::time_point from,
                    Clock::time_point to) {
    std::uint64_t bytes = 0;
    for (const auto& [at, n] : reports)
        if (at > from && at <= to) bytes += n;
    return static_cast<double>(bytes) / std::chrono::duration<double>(to - from).count();
}

void set_limit(ProxyPeer& peer, std::uint16_t term, std::uint64_t bytes_per_second) {
    auto r = peer.call(cmd::term::modify::ctmd_bwlimit, term, 0, [&](Message& m) {
        m.set_uint64("BW1", bytes_per_second * 8);
        m.set_uint64("BW2", bytes_per_second * 8);
    });
    ASSERT_TRUE(r);
}

}  // namespace

TEST(SshSpeed, TheLimitHoldsForBigAndSmallFilesAtConnectAndWhenChanged) {
    struct Case {
        const char* what;
        int files;
        std::size_t size;
        std::uint64_t at_connect, changed_to;  // bytes per second; changed_to 0: not changed
    };
    // Each set outlasts its windows, so that every window is full.
    const Case cases[] = {
        {"big file, set at connect", 1, 24 * kMiB, 4 * kMiB, 0},
        {"small files, set at connect", 400, 48 * 1024, 4 * kMiB, 0},
        {"big file, changed while running", 1, 40 * kMiB, 2 * kMiB, 6 * kMiB},
        {"small files, changed while running", 850, 48 * 1024, 2 * kMiB, 6 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SshSession s;
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        for (int i = 0; i < c.files; ++i) s.add_file("set/f" + std::to_string(1000 + i), c.size, 7 + i);
        ProxyPeer peer("");
        std::uint16_t term = s.open(peer, c.at_connect * 8);
        ASSERT_NE(term, 0) << s.sshd.log();
        std::uint16_t op = peer.create_transfer(term, s.dest, {"/session/set"});
        const auto t0 = Clock::now();
        ASSERT_TRUE(peer.call(cmd::operation::start, term, op));
        // The first half second is left out: the plan and the first burst.
        const auto from = t0 + std::chrono::milliseconds(500), to = from + std::chrono::seconds(3);
        std::this_thread::sleep_until(to);
        Clock::time_point changed_from{}, changed_to{};
        if (c.changed_to) {
            set_limit(peer, term, c.changed_to);
            changed_from = Clock::now() + std::chrono::milliseconds(300);
            changed_to = changed_from + std::chrono::seconds(3);
            std::this_thread::sleep_until(changed_to);
        }
        auto w = peer.call(cmd::operation::abort, term, op, [](Message& m) { m.set_uint16("OA1", 0x9FFD); });
        ASSERT_TRUE(w);
        const auto reports = byte_reports(peer.data(op));
        const double first = rate_between(reports, from, to) / static_cast<double>(c.at_connect);
        std::cout << c.what << ": " << first * 100 << " % of the limit at connect";
        // A tenth of a second of burst over three seconds, and the reports' granularity.
        EXPECT_LE(first, 1.05);
        const bool held_from_below = kLowerBound && c.files == 1;
        if (held_from_below) {
            EXPECT_GE(first, kSlowest);
        }
        if (c.changed_to) {
            const double second = rate_between(reports, changed_from, changed_to) / static_cast<double>(c.changed_to);
            std::cout << ", " << second * 100 << " % of the changed limit";
            EXPECT_LE(second, 1.05);
            if (held_from_below) {
                EXPECT_GE(second, kSlowest);
            }
        }
        std::cout << std::endl;
        EXPECT_TRUE(peer.end());
    }
}
