// Token bucket shared by the running transfers of a terminal. The rate can be
// changed at any time; a waiting transfer sees the change within one slice.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace proxy {

class RateLimiter {
public:
    static constexpr std::uint64_t kUnlimited = 0;
    // Longest single wait, so that a new rate or a stop request takes effect quickly.
    static constexpr std::chrono::milliseconds kSlice{20};

    // Bytes per second; 0 = unlimited. `server_rate` is the server's own
    // limit, the effective rate is the lower of both.
    void set_rate(std::uint64_t bytes_per_second);
    void set_server_rate(std::uint64_t bytes_per_second);
    std::uint64_t rate() const;

    // Largest block worth asking for at the current rate.
    std::size_t block_size(std::size_t preferred) const;

    // Takes `bytes` from the bucket, waiting in slices while it is empty.
    // Returns false when `stop` turned true while waiting.
    bool acquire(std::uint64_t bytes, const std::function<bool()>& stop);

    // Bits per second on the wire to bytes per second here.
    static std::uint64_t from_bits(std::uint64_t bits_per_second);

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex lock_;
    std::uint64_t client_rate_ = 0, server_rate_ = 0;
    double tokens_ = 0;
    Clock::time_point last_ = Clock::now();
    std::uint64_t effective() const;
};

}  // namespace proxy
