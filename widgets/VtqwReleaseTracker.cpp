/*
 * Keeps only the latest release time, so a third quick release counts as a double again.
 */
#include "widgets/VtqwReleaseTracker.h"

VtqwReleaseTracker::VtqwReleaseTracker() : last_release_(std::chrono::steady_clock::now())
{
}

bool VtqwReleaseTracker::release()
{
    const auto now = std::chrono::steady_clock::now();
    const bool is_double = now - last_release_ < kDoubleClickInterval;
    last_release_ = now;
    return is_double;
}
