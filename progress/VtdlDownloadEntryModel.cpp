/*
 * Presents the entries as table rows and finds the row a path belongs to. Each index carries its
 * entry's pointer, from which data() builds the texts on demand. Rows are only appended, by
 * addEntry(), which keeps the list, the name map and the entry-to-row map in step; the stored
 * indexes and row numbers rely on that. Changes arrive as signals from the entries: a new current
 * file is announced at once, while information updates go through the throttle, which calls back
 * to emit dataChanged.
 */
#include "progress/VtdlDownloadEntryModel.h"

#include "fs/base/VtfsUtility.h"
#include "progress/VtdlProgressTrace.h"

#include <QBrush>

VtdlDownloadEntryModel::VtdlDownloadEntryModel(QObject* parent)
    : QAbstractTableModel(parent),
      throttle_(this,
                 [this](const QModelIndex& first, const QModelIndex& last) { emit dataChanged(first, last, {}); }),
      folder_icon_(QStringLiteral(":icons/Folder.svg")),
      file_icon_(QStringLiteral(":icons/File.svg"))
{
    // With a maximum load of one and at least eight buckets, the first eight names go in without a
    // rehash.
    index_by_name_.max_load_factor(1.0f);
    index_by_name_.rehash(8);
    // The model listens to its own signal, so emitting filesListed on the model is enough to reach
    // every entry.
    connect(this, &VtdlDownloadEntryModel::filesListed, this, &VtdlDownloadEntryModel::_onFilesListed);
}

int VtdlDownloadEntryModel::rowCount(const QModelIndex& parent) const
{
    // Only the invalid root index has rows; reporting some for a cell would turn the table into a
    // tree.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int VtdlDownloadEntryModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QModelIndex VtdlDownloadEntryModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= entries_.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    // entryOf() reads this pointer back, so every index of this model has to be built with its
    // entry.
    return createIndex(row, column, entries_.at(row));
}

VtdlDownloadEntry* VtdlDownloadEntryModel::entryAt(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row) : nullptr;
}

VtdlDownloadEntry* VtdlDownloadEntryModel::entryOf(const QModelIndex& index)
{
    // Only our own indexes carry an entry; another model's pointer means something else.
    if (!index.isValid() || !qobject_cast<const VtdlDownloadEntryModel*>(index.model()))
        return nullptr;
    return static_cast<VtdlDownloadEntry*>(index.internalPointer());
}

static int alignmentOf(int column)
{
    return column == VtdlDownloadEntryModel::ProgressColumn ? int(Qt::AlignCenter)
                                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
}

QVariant VtdlDownloadEntryModel::data(const QModelIndex& index, int role) const
{
    const VtdlDownloadEntry* entry = entryOf(index);
    // entryOf() accepts an index of any model of this type, so the instance is checked here as
    // well.
    if (!entry || index.model() != this || index.row() >= entries_.size() || index.column() >= ColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return entry->displayName();
        case SizeColumn:
            return sizeText(index, entry);
        case CurrentFileColumn:
            return currentFileText(entry);
        // The progress column ends up here with an empty text, because the delegate paints its bar
        // straight from the entry.
        default:
            return QString();
        }
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return entry->isDirectory() ? folder_icon_ : file_icon_;
        return QVariant();
    // The progress cell is painted, so assistive technology gets its text here.
    case Qt::AccessibleTextRole:
        return index.column() == ProgressColumn ? QVariant(entry->statusText()) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return index.column() == ProgressColumn ? QVariant(tr("Progress: %1%").arg(entry->progressValue()))
                                                : QVariant();
    case Qt::TextAlignmentRole:
        return alignmentOf(index.column());
    case Qt::ToolTipRole: {
        const QString failures = entry->failureText();
        return failures.isEmpty() ? QVariant() : QVariant(failures);
    }
    case Qt::ForegroundRole:
        if (entry->isFailed())
            return QBrush(Qt::red);
        return QVariant();
    default:
        return QVariant();
    }
}

QString VtdlDownloadEntryModel::sizeText(const QModelIndex& index, const VtdlDownloadEntry* entry) const
{
    // Emitted on every request for a size text, and the cast is needed because data() is const. A
    // directly connected slot that asks for the same cell's display text would recurse.
    emit const_cast<VtdlDownloadEntryModel*>(this)->rowHeightUpdateRequested(index);
    const qint64 size = entry->displayedSize();
    // A negative size is one not known yet (the total starts at -1): the cell stays blank, without
    // the listing suffix.
    if (size < 0)
        return QString();
    QString text = VtfsUtility::dataSizeText(size);
    if (!entry->isSizeFixed())
        text += tr(" [Listing ...] ");
    return text;
}

// 1 << 40 bytes are 1024 GiB and (1 << 29) / 50 is 10737418 bytes, about 0.01 GiB, which leaves
// 1023.99 GiB. The suffix has to match the one in sizeText(), or the column width no longer fits.
QString VtdlDownloadEntryModel::widestSizeText()
{
    // 1023.99 of a unit: the most digits a size text shows.
    return VtfsUtility::dataSizeText((qint64(1) << 40) - (qint64(1) << 29) / 50) + tr(" [Listing ...] ");
}

QString VtdlDownloadEntryModel::currentFileText(const VtdlDownloadEntry* entry)
{
    if (!entry->isDirectory())
        return QString();
    QString text = entry->currentFileBelowItem();
    // The size is added only to a non-empty path, so no lone size in brackets is left between two
    // files.
    if (!text.isEmpty())
        text += QStringLiteral(" (") + VtfsUtility::dataSizeText(entry->currentFileSize()) + QLatin1Char(')');
    return text;
}

QVariant VtdlDownloadEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(section);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("File/Directory");
    case ProgressColumn:
        return tr("Progress");
    case SizeColumn:
        return tr("Size");
    default:
        return tr("File in processing");
    }
}

QModelIndex VtdlDownloadEntryModel::addEntry(const QString& name)
{
    VTDL_TRACE("vtdl::dl::entry::dl_ent_model::add_entry ...");
    const int row = static_cast<int>(entries_.size());
    // All three containers are filled before endInsertRows(), because views may query the new row
    // as soon as that is called.
    beginInsertRows(QModelIndex(), row, row);
    // The model is the parent and deletes the entry. The path setting is copied at creation, so
    // setShowFullPath() affects only entries added after it.
    auto* entry = new VtdlDownloadEntry(show_full_path_, this);
    entries_.append(entry);
    row_by_entry_.insert(entry, row);
    const QModelIndex index = createIndex(row, NameColumn, entry);
    // A name added twice gets a second row, and the exact lookup then returns the newer one.
    index_by_name_.insert_or_assign(name, index);
    endInsertRows();
    connect(entry, &VtdlDownloadEntry::currentFileTransferChanged, this,
            &VtdlDownloadEntryModel::_onCurrentFileTransferChanged);
    connect(entry, &VtdlDownloadEntry::fileInformationUpdated, this,
            &VtdlDownloadEntryModel::_onFileInformationUpdated);
    VTDL_TRACE("vtdl::dl::entry::dl_ent_model::add_entry done (row=%d).", row);
    return index;
}

QModelIndex VtdlDownloadEntryModel::findEntry(const QString& path) const
{
    // Exact names are answered by the hash map; other paths, such as files inside a directory,
    // need the scan, where the first containing row wins. An exact hit carries the name column and
    // a scan hit the progress column, which requestRowUpdate() takes as the left edge of its
    // range.
    const auto it = index_by_name_.find(path);
    if (it != index_by_name_.end() && it->second.isValid())
        return it->second;
    for (int row = 0; row < entries_.size(); ++row) {
        if (entries_.at(row)->contains(path))
            return createIndex(row, ProgressColumn, entries_.at(row));
    }
    VTDL_TRACE("vtdl::dl::entry::dl_ent_model::find_entry skipped [not_found].");
    return QModelIndex();
}

VtdlDownloadEntryModel::Totals VtdlDownloadEntryModel::totals() const
{
    Totals totals;
    for (const VtdlDownloadEntry* entry : entries_) {
        const VtdlFileProgressModel* files = entry->fileProgressModel();
        totals.files_done += files->completedCount();
        totals.files_known += static_cast<quint64>(files->rowCount());
        totals.bytes_done += static_cast<quint64>(qMax<qint64>(0, entry->bytesDone()));
        // An open size is reported by any_size_open; adding it would wrap the sum.
        totals.bytes_total += static_cast<quint64>(qMax<qint64>(0, entry->displayedSize()));
        // One entry with an open size is enough to mark the whole total as provisional.
        totals.any_size_open |= !entry->isSizeFixed();
    }
    return totals;
}

void VtdlDownloadEntryModel::setSuspended(bool suspended)
{
    for (VtdlDownloadEntry* entry : std::as_const(entries_))
        entry->setSuspended(suspended);
}

QStringList VtdlDownloadEntryModel::sources() const
{
    QStringList paths;
    paths.reserve(entries_.size());
    for (const VtdlDownloadEntry* entry : entries_)
        paths.append(entry->fullPath());
    return paths;
}

void VtdlDownloadEntryModel::_onFilesListed(bool whole)
{
    VTDL_TRACE("vtdl::dl::entry::dl_ent_model::on_files_listed ...");
    // Emits the entry's own signal instead of calling its slot, so whatever else is connected to
    // the entry hears of it too.
    for (VtdlDownloadEntry* entry : std::as_const(entries_))
        emit entry->filesListed(whole);
    VTDL_TRACE("vtdl::dl::entry::dl_ent_model::on_files_listed done.");
}

void VtdlDownloadEntryModel::_onCurrentFileTransferChanged(const QString& path)
{
    // The path is empty when the current file has ended, so the row is taken
    // from the sending entry where there is one.
    int row = -1;
    // sender() is null when the slot is called directly; that case, and an entry unknown to this
    // model, fall back to the lookup by path.
    if (const auto* entry = qobject_cast<const VtdlDownloadEntry*>(sender()))
        row = row_by_entry_.value(entry, -1);
    if (row < 0)
        row = findEntry(path).row();
    // A failed lookup yields an invalid index, whose row is -1, so it is caught here too.
    if (row < 0) {
        VTDL_TRACE("vtdl::dl::entry::dl_ent_model::on_current_file_transfer_changed skipped [index_invalid].");
        return;
    }
    const QModelIndex cell = index(row, CurrentFileColumn);
    // The empty role list tells views that any role may have changed. This cell does not pass
    // through the throttle.
    emit dataChanged(cell, cell, {});
}

void VtdlDownloadEntryModel::_onFileInformationUpdated(const QString& name, bool dataOnly)
{
    const QModelIndex found = findEntry(name);
    if (!found.isValid()) {
        VTDL_TRACE("vtdl::dl::entry::dl_ent_model::on_file_information_updated skipped [index_invalid].");
        return;
    }
    // The flag is inverted: pure byte progress is requested unforced, anything else forced.
    requestRowUpdate(found, !dataOnly);
}

// The range runs from the given cell to the size column: an index in column 0 covers columns 0 to
// 2, one in column 1 covers 1 to 2. The current file column is left out, as it has its own
// notification.
void VtdlDownloadEntryModel::requestRowUpdate(const QModelIndex& index, bool forced)
{
    // Checked here too: the common case, no view, costs no call.
    if (index.isValid() && throttle_.isEnabled())
        throttle_.request(index, this->index(index.row(), SizeColumn), forced);
}
