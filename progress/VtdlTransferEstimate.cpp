/*
 * Smooths the measured byte rate and turns it into a percentage and a time left. A negative rate_
 * means no rate is known yet; pause() returns to that state, and text() then shows no time left.
 */
#include "progress/VtdlTransferEstimate.h"

#include <cmath>

void VtdlTransferEstimate::sampleRate(double bytesPerSecond)
{
    const double current = qMax(0.0, bytesPerSecond);
    if (rate_ >= 0) {
        rate_ = kSmoothing * current + (1.0 - kSmoothing) * rate_;
        return;
    }
    // Before the seed, a second without data means the flow has not begun
    // (again): the next second with data is a partial one once more.
    if (current <= 0 || !warmed_up_) {
        warmed_up_ = current > 0;
        return;
    }
    // Samples of 0, 300 and 1000 seed the rate with 1000; the 300 only sets warmed_up_.
    rate_ = current;
}

void VtdlTransferEstimate::pause()
{
    rate_ = -1.0;
    warmed_up_ = false;
}

qint64 VtdlTransferEstimate::secondsLeft(qint64 bytesDone, qint64 bytesTotal) const
{
    if (rate_ <= 0 || bytesTotal <= 0)
        return -1;
    const qint64 left = qMax<qint64>(0, bytesTotal - bytesDone);
    // Rounded up, so 1001 bytes at 500 per second give 3, and bytes still missing do not read as 0
    // seconds.
    return qint64(std::ceil(double(left) / rate_));
}

QString VtdlTransferEstimate::durationText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    // 3725 seconds read 1:02:05 and 125 read 02:05.
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString VtdlTransferEstimate::text(qint64 bytesDone, qint64 bytesTotal, bool suspended) const
{
    if (bytesTotal <= 0)
        return QString();
    // Rounding down keeps 999 of 1000 bytes at 99, so 100 means that the whole total is reached.
    const int percent = bytesDone >= bytesTotal
                            ? 100
                            : int(static_cast<__int128>(qMax<qint64>(0, bytesDone)) * 100 / bytesTotal);
    if (suspended && percent < 100)
        return tr("%1%, suspended").arg(percent);
    const qint64 left = secondsLeft(bytesDone, bytesTotal);
    if (left < 0 || percent >= 100)
        return tr("%1%").arg(percent);
    return tr("%1%, %2 left").arg(percent).arg(durationText(left));
}
