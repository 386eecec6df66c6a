// Tells a double click from a single one by the time since the previous mouse
// release on the same widget. Counting starts at construction, so a release
// right after the widget appeared counts as the second of a double click.
#pragma once

#include <chrono>

class VtqwReleaseTracker {
public:
    static constexpr std::chrono::milliseconds kDoubleClickInterval{200};

    VtqwReleaseTracker();

    // Records a release now; true when it completes a double click.
    bool release();

private:
    std::chrono::steady_clock::time_point last_release_;
};
