#include "progress/VtdlRowUpdateThrottle.h"

#include <QTimer>

VtdlRowUpdateThrottle::VtdlRowUpdateThrottle(QObject* owner, Emitter emitter)
    : m_owner(owner), m_emitter(std::move(emitter))
{
    m_lastUpdate.start();
}

void VtdlRowUpdateThrottle::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled && m_timer)
        m_timer->stop();
}

void VtdlRowUpdateThrottle::request(const QModelIndex& first, const QModelIndex& last, bool forced)
{
    if (!m_enabled || !first.isValid())
        return;
    if (!m_pendingFirst.isValid() || first.row() < m_pendingFirst.row())
        m_pendingFirst = first;
    if (!m_pendingLast.isValid() || last.row() > m_pendingLast.row())
        m_pendingLast = last;
    if (!forced && m_lastUpdate.elapsed() < intervalMs) {
        armTimer();
        return;
    }
    emitPending();
}

void VtdlRowUpdateThrottle::armTimer()
{
    if (!m_timer) {
        m_timer = new QTimer(m_owner);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_owner, [this] {
            if (m_enabled && m_pendingFirst.isValid())
                emitPending();
        });
    }
    if (!m_timer->isActive())
        m_timer->start(static_cast<int>(qMax<qint64>(1, intervalMs - m_lastUpdate.elapsed())));
}

void VtdlRowUpdateThrottle::emitPending()
{
    const QModelIndex first = m_pendingFirst;
    const QModelIndex last = m_pendingLast;
    m_pendingFirst = QModelIndex();
    m_pendingLast = QModelIndex();
    m_lastUpdate.restart();
    if (m_timer)
        m_timer->stop();
    m_emitter(first, last);
}
