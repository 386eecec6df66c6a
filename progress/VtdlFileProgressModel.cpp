/*
 * Presents the files of a download item as table rows while transfer events update them by path.
 * An event looks up the row number in the path index, changes the record at that number and asks
 * the throttle to announce the row; byte counts may wait, other changes go out at once. Rows are
 * only appended, so the index and the records stay in step. Totals of sizes and outcomes are
 * adjusted with each change rather than recounted.
 */
#include "progress/VtdlFileProgressModel.h"

#include "fs/base/VtfsReasonCode.h"
#include "fs/base/VtfsUtility.h"
#include "progress/VtdlProgressTrace.h"

#include <QBrush>

namespace {
constexpr quint32 counterLimit = 2147483647u;
}

// The empty role list in dataChanged tells views that all roles may have changed. The throttle
// starts disabled, so no change to an existing row is announced until setUpdatesEnabled(true).
VtdlFileProgressModel::VtdlFileProgressModel(QObject* parent)
    : QAbstractTableModel(parent),
      throttle_(this,
                 [this](const QModelIndex& first, const QModelIndex& last) { emit dataChanged(first, last, {}); })
{
}

int VtdlFileProgressModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int VtdlFileProgressModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QModelIndex VtdlFileProgressModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

const VtdlFileProgress* VtdlFileProgressModel::progressAt(int row) const
{
    return row >= 0 && row < rowCount() ? &rows_[std::size_t(row)] : nullptr;
}

const VtdlFileProgress* VtdlFileProgressModel::progressOf(const QModelIndex& index)
{
    // Only our own indexes name a record; another model's row means something else.
    const auto* model = qobject_cast<const VtdlFileProgressModel*>(index.model());
    return index.isValid() && model ? model->progressAt(index.row()) : nullptr;
}

QString VtdlFileProgressModel::reasonLine(quint16 reason)
{
    if (reason == kSkippedReason)
        return tr("Skipped: the file exists in the folder.");
    QString text = fs::reasonText(reason, true);
    // A code without words is shown as at least four hex digits, so 31 becomes 0x001f.
    if (text.isEmpty())
        return QStringLiteral("0x%1").arg(reason, 4, 16, QLatin1Char('0'));
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QVariant VtdlFileProgressModel::data(const QModelIndex& index, int role) const
{
    const VtdlFileProgress* progress = progressOf(index);
    // progressOf() accepts an index of any VtdlFileProgressModel, so one from a sibling model has
    // to be turned away here.
    if (!progress || index.model() != this)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case SizeColumn:
            // Signals are not const while data() is, hence the cast. Each request for the size
            // text sends this signal, so a handler that reads the same cell at once would recurse.
            emit const_cast<VtdlFileProgressModel*>(this)->rowHeightUpdateRequested(index);
            return progress->size() < 0 ? QStringLiteral("-") : VtfsUtility::dataSizeText(progress->size());
        case PathColumn:
            return pathAt(index.row());
        default:
            return QString();
        }
    // The progress cell is painted, so assistive technology gets its text here.
    case Qt::AccessibleTextRole:
        return index.column() == ProgressColumn ? QVariant(progress->progressDescription().text) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return index.column() == ProgressColumn
                   ? QVariant(tr("Progress: %1%").arg(progress->progressDescription().value))
                   : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == ProgressColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return progress->isFailed() ? QVariant(reasonLine(progress->reason())) : QVariant();
    case Qt::ForegroundRole:
        if (progress->isFailed())
            return QBrush(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant VtdlFileProgressModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::TextAlignmentRole && section >= 0 && section < ColumnCount)
        return section == ProgressColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ProgressColumn:
        return tr("Progress");
    case SizeColumn:
        return tr("Size");
    case PathColumn:
        return tr("Path");
    default:
        return QVariant();
    }
}

VtdlFileProgress* VtdlFileProgressModel::record(const QString& path, int* row)
{
    const int found = paths_.find(path);
    if (row)
        *row = found;
    return found < 0 ? nullptr : &rows_[std::size_t(found)];
}

// Takes the old size out of the totals before the new one goes in. A file going from -1 to 500
// lowers the unknown count by one and raises the sum by 500; a later 700 first subtracts those
// 500.
void VtdlFileProgressModel::setRecordSize(VtdlFileProgress& progress, qint64 size)
{
    if (progress.size() < 0)
        --unknown_size_count_;
    else
        known_size_sum_ -= progress.size();
    progress.setSize(size);
    if (size < 0)
        ++unknown_size_count_;
    else
        known_size_sum_ += size;
}

QModelIndex VtdlFileProgressModel::add(const QString& path, qint64 size, bool announce, bool* added)
{
    if (added)
        *added = false;
    const int found = paths_.find(path);
    if (found >= 0) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_mdl::add skipped [found].");
        return createIndex(found, 0);
    }
    const int row = rowCount();
    // Without announce, attached views are not told of the row; reset() makes them read the model
    // again.
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    // Both containers must grow by one together, because the path's number in the index serves as
    // the row of its record.
    paths_.add(path);
    rows_.emplace_back(-1);
    // The record starts with an unknown size and is counted as such, so that setRecordSize() has a
    // matching entry to take back.
    ++unknown_size_count_;
    setRecordSize(rows_.back(), size);
    if (announce)
        endInsertRows();
    if (added)
        *added = true;
    return createIndex(row, 0);
}

QModelIndex VtdlFileProgressModel::find(const QString& path) const
{
    const int row = paths_.find(path);
    if (row < 0) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_mdl::find skipped [not_found].");
        return QModelIndex();
    }
    return createIndex(row, 0);
}

// Leaves a known file as it is and returns false. A new one is put in Started, which lets a later
// start() move it to InTransfer.
bool VtdlFileProgressModel::ensure(const QString& path, qint64 size, bool* added)
{
    if (added)
        *added = false;
    if (record(path))
        return false;
    const int row = add(path, size, true).row();
    rows_[std::size_t(row)].setState(VtdlFileProgress::Started);
    if (added)
        *added = true;
    requestRowUpdate(row, true);
    return true;
}

bool VtdlFileProgressModel::start(const QString& path, qint64 size, bool* added, qint64* takenBack)
{
    bool isNew = false;
    const int row = add(path, size, true, &isNew).row();
    VtdlFileProgress& progress = rows_[std::size_t(row)];
    qint64 partial = 0;
    if (!isNew) {
        setRecordSize(progress, size);
        // A failed file was counted as finished once, so its retry takes that back;
        // completed_count_ is left alone because fail() does not raise it.
        if (progress.restartFailed(&partial))
            --finished_count_;
        else
            partial = progress.takeBackPartialBytes();
    }
    // Only an announced file (state started) moves on; one that starts
    // unannounced stays waiting until its bytes complete it.
    progress.setState(VtdlFileProgress::InTransfer);
    if (added)
        *added = isNew;
    if (takenBack)
        *takenBack = partial;
    requestRowUpdate(row, true);
    return true;
}

bool VtdlFileProgressModel::addBytes(const QString& path, qint64 count)
{
    int row = -1;
    VtdlFileProgress* progress = record(path, &row);
    if (!progress)
        return false;
    // Bytes that reach the size complete the record, but the counters wait for complete() or
    // fail().
    progress->addBytes(count);
    requestRowUpdate(row, false);
    return true;
}

void VtdlFileProgressModel::countUp(quint32& counter)
{
    if (counter < counterLimit)
        ++counter;
}

bool VtdlFileProgressModel::complete(const QString& path)
{
    int row = -1;
    VtdlFileProgress* progress = record(path, &row);
    if (!progress)
        return false;
    // A second report of the same outcome must not count the file twice.
    const bool counted = progress->isOutcomeReported();
    // The reported flag had to be read before this call, as setState() sets it.
    if (!progress->setState(VtdlFileProgress::Completed))
        return false;
    if (!counted) {
        countUp(completed_count_);
        countUp(finished_count_);
    }
    requestRowUpdate(row, true);
    return true;
}

bool VtdlFileProgressModel::fail(const QString& path, quint16 reason)
{
    int row = -1;
    VtdlFileProgress* progress = record(path, &row);
    if (!progress)
        return false;
    const bool counted = progress->isOutcomeReported();
    // A file completed by its bytes alone can still fail here and is then counted once as
    // finished; one reported complete is refused.
    if (!progress->setFailed(reason))
        return false;
    if (!counted)
        countUp(finished_count_);
    requestRowUpdate(row, true);
    return true;
}

void VtdlFileProgressModel::reset()
{
    // Drops no record and no counter; it only makes the views read all rows afresh.
    beginResetModel();
    endResetModel();
}

void VtdlFileProgressModel::requestRowUpdate(int row, bool forced)
{
    // Checked here too: the common case, no view, costs no call.
    if (row >= 0 && throttle_.isEnabled())
        throttle_.request(createIndex(row, 0), createIndex(row, SizeColumn), forced);
}
