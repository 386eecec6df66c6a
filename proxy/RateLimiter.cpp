#include "proxy/RateLimiter.h"

#include <algorithm>

namespace proxy {

std::uint64_t RateLimiter::from_bits(std::uint64_t bits) {
    if (bits == 0xFFFFFFFFFFFFFFFFull || bits == 0) return kUnlimited;
    return std::max<std::uint64_t>(1, bits / 8);
}

std::uint64_t RateLimiter::effective() const {
    if (client_rate_ == 0) return server_rate_;
    if (server_rate_ == 0) return client_rate_;
    return std::min(client_rate_, server_rate_);
}

void RateLimiter::set_rate(std::uint64_t r) {
    std::lock_guard<std::mutex> g(lock_);
    client_rate_ = r;
    // A new rate starts from an empty bucket, so that a lowered limit is not
    // overrun by what the old one had allowed.
    restart();
}

void RateLimiter::set_server_rate(std::uint64_t r) {
    std::lock_guard<std::mutex> g(lock_);
    server_rate_ = r;
    restart();
}

// The caller holds lock_.
void RateLimiter::restart() {
    tokens_ = std::min(tokens_, 0.0);
    last_ = Clock::now();
    // A waiting transfer takes up the new rate now, not when the old one
    // would have let it go on.
    ++generation_;
    changed_.notify_all();
}

std::uint64_t RateLimiter::rate() const {
    std::lock_guard<std::mutex> g(lock_);
    return effective();
}

std::size_t RateLimiter::block_size(std::size_t preferred) const {
    std::uint64_t r = rate();
    if (r == 0) return preferred;
    // About 1/20 s worth per block keeps the flow smooth and reacts quickly.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(r / 20, 512, preferred));
}

bool RateLimiter::acquire(std::uint64_t bytes, const std::function<bool()>& stop) {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        const std::uint64_t r = effective();
        const auto now = Clock::now();
        if (r == 0) {
            tokens_ = 0;
            last_ = now;
            return true;
        }
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        // Burst at most a tenth of a second.
        tokens_ = std::min(tokens_ + elapsed * static_cast<double>(r), static_cast<double>(r) / 10 + bytes);
        if (tokens_ >= static_cast<double>(bytes)) {
            tokens_ -= static_cast<double>(bytes);
            return true;
        }
        // Looked at under the lock: a wake() after the stop cannot slip in
        // between the look and the wait.
        if (stop && stop()) return false;
        const std::chrono::duration<double> due((static_cast<double>(bytes) - tokens_) / static_cast<double>(r));
        const auto wait = std::min<std::chrono::duration<double>>(due, kLongestWait);
        const std::uint64_t seen = generation_;
        changed_.wait_for(g, wait, [&] { return generation_ != seen; });
    }
}

void RateLimiter::wake() {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++generation_;
    }
    changed_.notify_all();
}

}  // namespace proxy
