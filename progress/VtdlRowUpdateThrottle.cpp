#include "progress/VtdlRowUpdateThrottle.h"

bool VtdlRowUpdateThrottle::request(const QModelIndex& first, const QModelIndex& last, bool forced,
                                    QModelIndex* emitFirst, QModelIndex* emitLast)
{
    if (!m_pendingFirst.isValid() || first.row() < m_pendingFirst.row())
        m_pendingFirst = first;
    if (!m_pendingLast.isValid() || last.row() > m_pendingLast.row())
        m_pendingLast = last;
    if (!forced && m_lastUpdate.elapsed() < intervalMs)
        return false;
    *emitFirst = m_pendingFirst;
    *emitLast = m_pendingLast;
    m_pendingFirst = QModelIndex();
    m_pendingLast = QModelIndex();
    m_lastUpdate.restart();
    return true;
}
