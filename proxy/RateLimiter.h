// Token bucket shared by the running transfers of a terminal. A waiting
// transfer sleeps until its bytes are due, and wakes at once when the rate
// changes or wake() is called (after a stop request), so that a limited
// transfer wakes about once per block and not on a fixed slice.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace proxy {

class RateLimiter {
public:
    static constexpr std::uint64_t kUnlimited = 0;
    // Longest single wait: the stop is looked at again after it even when
    // nobody called wake().
    static constexpr std::chrono::milliseconds kLongestWait{1000};

    // Bytes per second; 0 = unlimited. `server_rate` is the server's own
    // limit, the effective rate is the lower of both.
    void set_rate(std::uint64_t bytes_per_second);
    void set_server_rate(std::uint64_t bytes_per_second);
    std::uint64_t rate() const;

    // Largest block worth asking for at the current rate.
    std::size_t block_size(std::size_t preferred) const;

    // Takes `bytes` from the bucket, waiting while it is empty. Returns false
    // when `stop` turned true while waiting.
    bool acquire(std::uint64_t bytes, const std::function<bool()>& stop);
    // Wakes every waiting acquire to look at its stop again.
    void wake();

    // Bits per second on the wire to bytes per second here.
    static std::uint64_t from_bits(std::uint64_t bits_per_second);

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;  // counts rate changes and wakes, under lock_
    std::uint64_t client_rate_ = 0, server_rate_ = 0;
    double tokens_ = 0;
    Clock::time_point last_ = Clock::now();
    std::uint64_t effective() const;
    void restart();
};

}  // namespace proxy
