// Tells a double click from a single one by the time since the previous mouse
// release on the same widget. Counting starts at construction, so a release
// right after the widget appeared counts as the second of a double click.
#pragma once

#include <QPointer>
#include <chrono>

class VtqwReleaseTracker {
public:
    static constexpr std::chrono::milliseconds kDoubleClickInterval{200};

    VtqwReleaseTracker();

    // Records a release now; true when it completes a double click.
    bool release();

    // Records a release of `widget` (which owns this tracker) and emits its
    // clicked(), then doubleClicked() when the release completes one. False
    // when a slot deleted the widget: neither it nor this tracker may be
    // touched then.
    template <class Clickable>
    bool report_release(Clickable* widget)
    {
        const bool is_double = release();
        const QPointer<Clickable> self(widget);
        emit widget->clicked();
        if (self && is_double)
            emit widget->doubleClicked();
        return !self.isNull();
    }

private:
    std::chrono::steady_clock::time_point last_release_;
};
