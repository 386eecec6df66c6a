// A one-way "stop now" flag that a blocking wait can watch as a descriptor
// (an eventfd), so that the wait ends at once instead of looking at a flag
// in slices. Set from any thread, any number of times; it never resets.
#pragma once

#include <atomic>

namespace platform {

class CancelEvent {
public:
    CancelEvent() noexcept;
    ~CancelEvent();
    CancelEvent(const CancelEvent&) = delete;
    CancelEvent& operator=(const CancelEvent&) = delete;

    void set() noexcept;
    bool is_set() const noexcept { return set_.load(std::memory_order_acquire); }
    // Readable (POLLIN) once set; -1 when no eventfd could be made (then
    // only is_set() tells, and waits fall back to their own deadline).
    int fd() const noexcept { return fd_; }

private:
    int fd_;
    std::atomic<bool> set_{false};
};

}  // namespace platform
