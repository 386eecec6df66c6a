/*
 * Takes the due time from the injected clock, while a repeating timer only prompts the owner to
 * call is_due() at each tick.
 */
#include "window/VtdlAutoResumeCountdown.h"

#include <utility>

VtdlAutoResumeCountdown::VtdlAutoResumeCountdown(int seconds, int tick_ms, Clock now, QObject* parent)
    : QObject(parent), seconds_(seconds), tick_ms_(tick_ms), now_(std::move(now))
{
    connect(&timer_, &QTimer::timeout, this, &VtdlAutoResumeCountdown::ticked);
}

void VtdlAutoResumeCountdown::start()
{
    running_ = true;
    due_ = now_().addSecs(seconds_);
    seconds_left_ = seconds_;
    timer_.start(tick_ms_);
}

void VtdlAutoResumeCountdown::stop()
{
    running_ = false;
    timer_.stop();
}

bool VtdlAutoResumeCountdown::is_due()
{
    const QDateTime current = now_();
    if (due_ <= current)
        return true;
    // Adding 999 makes the division round up: 1500 ms left gives 2499 / 1000 = 2.
    seconds_left_ = (current.msecsTo(due_) + 999) / 1000;
    return false;
}
