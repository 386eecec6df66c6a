#include "platform/CancelEvent.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

CancelEvent::CancelEvent() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelEvent::~CancelEvent()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void CancelEvent::set() noexcept
{
    set_.store(true, std::memory_order_release);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // The counter only has to become non-zero; a full counter is as good.
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

}  // namespace platform
