/*
 * Measures stalls as lateness: a repeating timer takes the time since its last turn, subtracts the
 * tick length and keeps the largest remainder.
 */
#include "support_ui_stall_probe.h"

namespace wintest {

UiStallProbe::UiStallProbe(QObject* parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &UiStallProbe::tick);
}

void UiStallProbe::start()
{
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start(kTickMs);
}

void UiStallProbe::tick()
{
    const qint64 now = clock_.elapsed();
    // A turn 45 ms after the last one counts as 40.
    longest_ = qMax(longest_, now - last_ - kTickMs);
    last_ = now;
}

}  // namespace wintest
