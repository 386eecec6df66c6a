#include "progress/VtdlTransferEstimate.h"

#include <cmath>

void VtdlTransferEstimate::sample(qint64 bytesDone, qint64 elapsedMs)
{
    if (m_lastBytes < 0 || bytesDone < m_lastBytes) {
        m_lastBytes = bytesDone;
        m_lastMs = elapsedMs;
        return;
    }
    const qint64 span = elapsedMs - m_lastMs;
    if (span < kSampleMs)
        return;
    const double current = double(bytesDone - m_lastBytes) * 1000.0 / double(span);
    m_rate = m_rate < 0 ? current : kSmoothing * current + (1.0 - kSmoothing) * m_rate;
    m_lastBytes = bytesDone;
    m_lastMs = elapsedMs;
}

void VtdlTransferEstimate::pause()
{
    m_rate = -1.0;
    m_lastBytes = -1;
}

qint64 VtdlTransferEstimate::secondsLeft(qint64 bytesDone, qint64 bytesTotal) const
{
    if (m_rate <= 0 || bytesTotal <= 0)
        return -1;
    const qint64 left = qMax<qint64>(0, bytesTotal - bytesDone);
    return qint64(std::ceil(double(left) / m_rate));
}

QString VtdlTransferEstimate::durationText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds / 60) % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

QString VtdlTransferEstimate::text(qint64 bytesDone, qint64 bytesTotal, bool suspended) const
{
    if (bytesTotal <= 0)
        return QString();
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
