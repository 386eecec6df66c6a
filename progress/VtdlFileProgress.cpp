#include "progress/VtdlFileProgress.h"

#include "progress/VtdlProgressTrace.h"

#include <limits>

VtdlFileProgress::VtdlFileProgress(const QString& path, qint64 size, QObject* parent)
    : QObject(parent), m_path(path), m_size(size)
{
}

void VtdlFileProgress::setSize(qint64 size)
{
    m_size = size;
    if (m_size >= 0 && m_transferred > m_size)
        m_transferred = m_size;
}

bool VtdlFileProgress::setState(quint32 state)
{
    switch (state) {
    case Started:
        if (m_state != Waiting)
            return false;
        break;
    case InTransfer:
        if (m_state != Started)
            return false;
        break;
    case Completed:
        if (m_state == Failed)
            return false;
        m_outcomeReported = true;
        break;
    case Failed:
        // A completion by bytes alone can still turn out to be a failure
        // (checksum or write error at the end of the file).
        if (m_state == Completed && m_outcomeReported)
            return false;
        m_outcomeReported = true;
        break;
    default:
        return false;
    }
    m_state = state;
    return true;
}

bool VtdlFileProgress::setFailed(quint16 reason)
{
    if (!setState(Failed))
        return false;
    m_reason = reason;
    return true;
}

void VtdlFileProgress::addBytes(qint64 count)
{
    if (count < 0)
        return;
    qint64 sum;
    if (__builtin_add_overflow(m_transferred, count, &sum))
        sum = std::numeric_limits<qint64>::max();
    if (m_size >= 0 && sum >= m_size) {
        sum = m_size;
        if (m_state != Failed)
            m_state = Completed;
    }
    m_transferred = sum;
}

qint64 VtdlFileProgress::takeBackPartialBytes()
{
    if (m_transferred <= 0 || m_transferred >= m_size || isFinished())
        return 0;
    const qint64 partial = m_transferred;
    m_transferred = 0;
    return partial;
}

bool VtdlFileProgress::restartFailed(qint64* takenBack)
{
    if (m_state != Failed)
        return false;
    *takenBack = m_transferred;
    m_transferred = 0;
    m_reason = 0;
    m_outcomeReported = false;
    m_state = InTransfer;
    return true;
}

VtdlFileProgress::Description VtdlFileProgress::progressDescription() const
{
    Description d;
    switch (m_state) {
    case Completed:
        VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc done [completed].");
        d.value = 100;
        d.text = tr("Completed");
        return d;
    case Failed:
        VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc done [failed].");
        d.text = tr("Failed");
        return d;
    case InTransfer:
        break;
    default:
        VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc done [waiting].");
        d.text = tr("Waiting ...");
        return d;
    }
    if (m_size < 0) {
        VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc done [symlink_or_zero_file].");
        d.text = tr("In process ...");
        return d;
    }
    d.value = m_transferred >= m_size
        ? 100
        : static_cast<int>(static_cast<__int128>(m_transferred) * 100 / m_size);
    VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc %d%% (%lld/%lld).", d.value,
               static_cast<long long>(m_transferred), static_cast<long long>(m_size));
    d.text = d.value >= 100 ? tr("Completed") : QString::number(d.value) + QLatin1Char('%');
    return d;
}

QStringList VtdlFileProgress::statusTexts()
{
    return {tr("Completed"), tr("Failed"), tr("Waiting ..."), tr("In process ...")};
}
