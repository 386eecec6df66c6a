#include "progress/VtdlFileProgressModel.h"

#include "fs/base/VtfsReasonCode.h"
#include "fs/base/VtfsUtility.h"
#include "progress/VtdlProgressTrace.h"

#include <QBrush>

namespace {
constexpr quint32 counterLimit = 2147483647u;
}

VtdlFileProgressModel::VtdlFileProgressModel(QObject* parent)
    : QAbstractTableModel(parent),
      throttle_(this,
                 [this](const QModelIndex& first, const QModelIndex& last) { emit dataChanged(first, last, {}); })
{
    index_by_path_.max_load_factor(1.0f);
    index_by_path_.rehash(8);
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
    if (parent.isValid() || row < 0 || row >= rows_.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column, rows_.at(row));
}

VtdlFileProgress* VtdlFileProgressModel::progressAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row) : nullptr;
}

VtdlFileProgress* VtdlFileProgressModel::progressOf(const QModelIndex& index)
{
    // Only our own indexes carry a record; another model's pointer means something else.
    if (!index.isValid() || !qobject_cast<const VtdlFileProgressModel*>(index.model()))
        return nullptr;
    return static_cast<VtdlFileProgress*>(index.internalPointer());
}

QString VtdlFileProgressModel::reasonLine(quint16 reason)
{
    if (reason == kSkippedReason)
        return tr("Skipped: the file exists in the folder.");
    QString text = fs::reasonText(reason, true);
    if (text.isEmpty())
        return QStringLiteral("0x%1").arg(reason, 4, 16, QLatin1Char('0'));
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QVariant VtdlFileProgressModel::data(const QModelIndex& index, int role) const
{
    const VtdlFileProgress* progress = progressOf(index);
    if (!progress || index.model() != this)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case SizeColumn:
            emit const_cast<VtdlFileProgressModel*>(this)->rowHeightUpdateRequested(index);
            return progress->size() < 0 ? QStringLiteral("-") : VtfsUtility::dataSizeText(progress->size());
        case PathColumn:
            return progress->path();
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

VtdlFileProgress* VtdlFileProgressModel::record(const QString& path) const
{
    const auto it = index_by_path_.find(path);
    return it == index_by_path_.end() ? nullptr : rows_.at(it->second.row());
}

void VtdlFileProgressModel::setRecordSize(VtdlFileProgress* progress, qint64 size)
{
    if (progress->size() < 0)
        --unknown_size_count_;
    else
        known_size_sum_ -= progress->size();
    progress->setSize(size);
    if (size < 0)
        ++unknown_size_count_;
    else
        known_size_sum_ += size;
}

QModelIndex VtdlFileProgressModel::add(const QString& path, qint64 size, bool announce, bool* added)
{
    if (added)
        *added = false;
    const auto it = index_by_path_.find(path);
    if (it != index_by_path_.end()) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_mdl::add skipped [found].");
        return it->second;
    }
    const int row = static_cast<int>(rows_.size());
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    auto* progress = new VtdlFileProgress(path, -1, this);
    ++unknown_size_count_;
    setRecordSize(progress, size);
    rows_.append(progress);
    const QModelIndex index = createIndex(row, 0, progress);
    index_by_path_.emplace(progress->path(), index);
    if (announce)
        endInsertRows();
    if (added)
        *added = true;
    return index;
}

QModelIndex VtdlFileProgressModel::find(const QString& path) const
{
    const auto it = index_by_path_.find(path);
    if (it == index_by_path_.end()) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_mdl::find skipped [not_found].");
        return QModelIndex();
    }
    return it->second;
}

bool VtdlFileProgressModel::ensure(const QString& path, qint64 size, bool* added)
{
    if (added)
        *added = false;
    if (record(path))
        return false;
    const QModelIndex index = add(path, size, true);
    rows_.at(index.row())->setState(VtdlFileProgress::Started);
    if (added)
        *added = true;
    requestRowUpdate(index, true);
    return true;
}

bool VtdlFileProgressModel::start(const QString& path, qint64 size, bool* added, qint64* takenBack)
{
    bool isNew = false;
    const QModelIndex index = add(path, size, true, &isNew);
    VtdlFileProgress* progress = rows_.at(index.row());
    qint64 partial = 0;
    if (!isNew) {
        setRecordSize(progress, size);
        if (progress->restartFailed(&partial))
            --finished_count_;
        else
            partial = progress->takeBackPartialBytes();
    }
    // Only an announced file (state started) moves on; one that starts
    // unannounced stays waiting until its bytes complete it.
    progress->setState(VtdlFileProgress::InTransfer);
    if (added)
        *added = isNew;
    if (takenBack)
        *takenBack = partial;
    requestRowUpdate(index, true);
    return true;
}

bool VtdlFileProgressModel::addBytes(const QString& path, qint64 count)
{
    const auto it = index_by_path_.find(path);
    if (it == index_by_path_.end())
        return false;
    rows_.at(it->second.row())->addBytes(count);
    requestRowUpdate(it->second, false);
    return true;
}

void VtdlFileProgressModel::countUp(quint32& counter)
{
    if (counter < counterLimit)
        ++counter;
}

bool VtdlFileProgressModel::complete(const QString& path)
{
    const auto it = index_by_path_.find(path);
    if (it == index_by_path_.end())
        return false;
    VtdlFileProgress* progress = rows_.at(it->second.row());
    // A second report of the same outcome must not count the file twice.
    const bool counted = progress->isOutcomeReported();
    if (!progress->setState(VtdlFileProgress::Completed))
        return false;
    if (!counted) {
        countUp(completed_count_);
        countUp(finished_count_);
    }
    requestRowUpdate(it->second, true);
    return true;
}

bool VtdlFileProgressModel::fail(const QString& path, quint16 reason)
{
    const auto it = index_by_path_.find(path);
    if (it == index_by_path_.end())
        return false;
    VtdlFileProgress* progress = rows_.at(it->second.row());
    const bool counted = progress->isOutcomeReported();
    if (!progress->setFailed(reason))
        return false;
    if (!counted)
        countUp(finished_count_);
    requestRowUpdate(it->second, true);
    return true;
}

void VtdlFileProgressModel::reset()
{
    beginResetModel();
    endResetModel();
}

void VtdlFileProgressModel::requestRowUpdate(const QModelIndex& index, bool forced)
{
    // Checked here too: the common case, no view, costs no call.
    if (index.isValid() && throttle_.isEnabled())
        throttle_.request(index, createIndex(index.row(), SizeColumn, rows_.at(index.row())), forced);
}
