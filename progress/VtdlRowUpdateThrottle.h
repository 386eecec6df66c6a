// Pending rectangle and 75 ms limit shared by the progress models: progress
// caused by data reaches the views at most every 75 ms, every other change at
// once together with whatever was pending, and nothing is lost.
#pragma once

#include <QElapsedTimer>
#include <QModelIndex>

class VtdlRowUpdateThrottle {
public:
    static constexpr qint64 intervalMs = 75;

    VtdlRowUpdateThrottle() { m_lastUpdate.start(); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Widens the pending rectangle by the rows of first and last. Answers true
    // when the caller is to emit the pending rectangle now; it is then taken
    // from the throttle and the time recorded.
    bool request(const QModelIndex& first, const QModelIndex& last, bool forced,
                 QModelIndex* emitFirst, QModelIndex* emitLast);

    bool hasPending() const { return m_pendingFirst.isValid(); }

private:
    bool m_enabled = false;
    QElapsedTimer m_lastUpdate;
    QModelIndex m_pendingFirst;
    QModelIndex m_pendingLast;
};
