/*
 * Moves one file's transfer record from waiting to completed or failed, refusing steps out of
 * order, and counts its bytes against its size. A negative size means the size is unknown.
 * Completion can come from the byte count or from a report, but only a report sets
 * outcome_reported_, which the model reads to count a file once. The progress text is worked out
 * on demand from state, size and bytes.
 */
#include "progress/VtdlFileProgress.h"

#include "progress/VtdlProgressTrace.h"

#include <limits>

void VtdlFileProgress::setSize(qint64 size)
{
    size_ = size;
    if (size_ >= 0 && transferred_ > size_)
        transferred_ = size_;
}

bool VtdlFileProgress::setState(quint32 state)
{
    // A refused step leaves the record untouched. Started needs Waiting and InTransfer needs
    // Started, while Completed and Failed can also be reached straight from Waiting. Reporting the
    // same outcome twice returns true again.
    switch (state) {
    case Started:
        if (state_ != Waiting)
            return false;
        break;
    case InTransfer:
        if (state_ != Started)
            return false;
        break;
    case Completed:
        if (state_ == Failed)
            return false;
        outcome_reported_ = true;
        break;
    case Failed:
        // A completion by bytes alone can still turn out to be a failure
        // (checksum or write error at the end of the file).
        if (state_ == Completed && outcome_reported_)
            return false;
        outcome_reported_ = true;
        break;
    default:
        return false;
    }
    state_ = static_cast<quint8>(state);
    return true;
}

bool VtdlFileProgress::setFailed(quint16 reason)
{
    if (!setState(Failed))
        return false;
    reason_ = reason;
    return true;
}

// With a size of 1000 and 900 bytes so far, adding 200 gives 1000 and completes the file without a
// report. A sum past the qint64 range is capped, not wrapped.
void VtdlFileProgress::addBytes(qint64 count)
{
    if (count < 0)
        return;
    qint64 sum;
    if (__builtin_add_overflow(transferred_, count, &sum))
        sum = std::numeric_limits<qint64>::max();
    if (size_ >= 0 && sum >= size_) {
        sum = size_;
        if (state_ != Failed)
            state_ = Completed;
    }
    transferred_ = sum;
}

qint64 VtdlFileProgress::takeBackPartialBytes()
{
    if (transferred_ <= 0 || transferred_ >= size_ || isFinished())
        return 0;
    const qint64 partial = transferred_;
    transferred_ = 0;
    return partial;
}

bool VtdlFileProgress::restartFailed(qint64* takenBack)
{
    if (state_ != Failed)
        return false;
    *takenBack = transferred_;
    transferred_ = 0;
    reason_ = 0;
    outcome_reported_ = false;
    // Set directly, since setState() would refuse to go from Failed to InTransfer.
    state_ = InTransfer;
    return true;
}

VtdlFileProgress::Description VtdlFileProgress::progressDescription() const
{
    Description d;
    switch (state_) {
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
    if (size_ < 0) {
        VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc done [symlink_or_zero_file].");
        d.text = tr("In process ...");
        return d;
    }
    // The first test also keeps a size of 0 out of the division. Rounding down shows 999 of 1000
    // bytes as 99, and the 128-bit product cannot overflow for huge files.
    d.value = transferred_ >= size_
        ? 100
        : static_cast<int>(static_cast<__int128>(transferred_) * 100 / size_);
    VTDL_TRACE("vtdl::dl::prgs::file_prgs::progress_desc %d%% (%lld/%lld).", d.value,
               static_cast<long long>(transferred_), static_cast<long long>(size_));
    d.text = d.value >= 100 ? tr("Completed") : QString::number(d.value) + QLatin1Char('%');
    return d;
}

QStringList VtdlFileProgress::statusTexts()
{
    return {tr("Completed"), tr("Failed"), tr("Waiting ..."), tr("In process ...")};
}
