#include "proxy/RateLimiter.h"

#include <algorithm>
#include <thread>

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
    tokens_ = std::min(tokens_, 0.0);
    last_ = Clock::now();
}

void RateLimiter::set_server_rate(std::uint64_t r) {
    std::lock_guard<std::mutex> g(lock_);
    server_rate_ = r;
    tokens_ = std::min(tokens_, 0.0);
    last_ = Clock::now();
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
    for (;;) {
        std::chrono::duration<double> wait{};
        {
            std::lock_guard<std::mutex> g(lock_);
            std::uint64_t r = effective();
            auto now = Clock::now();
            if (r == 0) {
                tokens_ = 0;
                last_ = now;
                return true;
            }
            double elapsed = std::chrono::duration<double>(now - last_).count();
            last_ = now;
            // Burst at most a tenth of a second.
            tokens_ = std::min(tokens_ + elapsed * static_cast<double>(r), static_cast<double>(r) / 10 + bytes);
            if (tokens_ >= static_cast<double>(bytes)) {
                tokens_ -= static_cast<double>(bytes);
                return true;
            }
            wait = std::chrono::duration<double>((static_cast<double>(bytes) - tokens_) / static_cast<double>(r));
        }
        if (stop && stop()) return false;
        auto slice = std::min<std::chrono::duration<double>>(wait, kSlice);
        std::this_thread::sleep_for(slice);
    }
}

}  // namespace proxy
