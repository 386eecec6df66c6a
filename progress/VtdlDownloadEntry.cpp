/*
 * Keeps the state of one downloaded item, a file or a directory, and derives its size, progress
 * and outcome from transfer events. The events are the object's own signals: handlers connected in
 * the constructor update the fields and the per-file model, announce changes through
 * fileInformationUpdated and finally forward the event to the entry widget, if there is one. A
 * directory's size may stay open until determineSizeFixed can settle it, and determineFinished
 * decides the outcome from the file records. fileInformationDetermined has to come first, since
 * path matching depends on the name it sets.
 */
#include "progress/VtdlDownloadEntry.h"

#include "progress/VtdlDownloadEntryWidget.h"
#include "progress/VtdlProgressTrace.h"

#include "fs/base/VtfsReasonCode.h"

// The pieces are joined as adjacent string literals, so both arguments must be literals.
#define ENTRY_TRACE(function, suffix) \
    VTDL_TRACE("vtdl::dl::dl_ent::" function "[%s] " suffix, traceName().constData())

// The handlers are connected before anyone else can connect, so with direct connections later
// listeners find the state already updated.
VtdlDownloadEntry::VtdlDownloadEntry(bool showFullPath, QObject* parent)
    : QObject(parent), file_progress_model_(new VtdlFileProgressModel(this)), show_full_path_(showFullPath)
{
    connect(this, &VtdlDownloadEntry::fileInformationDetermined, this,
            &VtdlDownloadEntry::_onFileInformationDetermined);
    connect(this, &VtdlDownloadEntry::filesAccepted, this, &VtdlDownloadEntry::_onFilesAccepted);
    connect(this, &VtdlDownloadEntry::filesListed, this, &VtdlDownloadEntry::_onFilesListed);
    connect(this, &VtdlDownloadEntry::fileTransferStarted, this, &VtdlDownloadEntry::_onFileTransferStarted);
    connect(this, &VtdlDownloadEntry::dataTransferred, this, &VtdlDownloadEntry::_onDataTransferred);
    connect(this, &VtdlDownloadEntry::fileTransferCompleted, this,
            &VtdlDownloadEntry::_onFileTransferCompleted);
    connect(this, &VtdlDownloadEntry::fileTransferFailed, this, &VtdlDownloadEntry::_onFileTransferFailed);
}

VtdlDownloadEntryWidget* VtdlDownloadEntry::entryWidget() const
{
    return entry_widget_.data();
}

void VtdlDownloadEntry::setEntryWidget(VtdlDownloadEntryWidget* widget)
{
    entry_widget_ = widget;
}

// While a mixed item's size is open, total_size_ holds no usable sum, so the sizes of the files
// started so far stand in: after starts of 300 and 200 bytes this gives 500. Otherwise a negative
// result means that the size is unknown.
qint64 VtdlDownloadEntry::displayedSize() const
{
    return is_directory_ && mixed_ && !size_fixed_ ? started_bytes_ : total_size_;
}

// A completed item reports its full size even if the counted bytes differ, so that done and total
// agree.
qint64 VtdlDownloadEntry::bytesDone() const
{
    return completed_ && size_fixed_ ? total_size_ : transferred_;
}

// Cuts the first path component: "docs/a/b.txt" becomes "a/b.txt". A path without a slash comes
// back whole.
QString VtdlDownloadEntry::pathBelowItem(const QString& path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool VtdlDownloadEntry::contains(const QString& path) const
{
    // base + "/" + path starts with base + "/" + name exactly when path starts
    // with name; comparing that way needs no string to be built.
    if (!path.startsWith(name_))
        return false;
    // The prefix must end at a component border: for the name "docs", "docs" and "docs/a" match
    // but "docs2/a" does not. If the sizes differ the path is longer, so the index is in range.
    return path.size() == name_.size() || path.at(name_.size()) == QLatin1Char('/');
}

void VtdlDownloadEntry::_onFileInformationDetermined(const QString& baseDirectory, const QString& name,
                                                     qint64 size, bool isDirectory)
{
    base_directory_ = baseDirectory;
    name_ = name;
    ENTRY_TRACE("on_file_info_modified", "...");
    total_size_ = size;
    is_directory_ = isDirectory;
    // A negative size means not known yet; from zero up it is final, and later accepted batches
    // are skipped.
    size_fixed_ = size >= 0;
    full_path_ = baseDirectory + QLatin1Char('/') + name;
    if (!isDirectory) {
        // A file item is the only record in its own model, so the finish logic works alike for
        // files and directories.
        file_progress_model_->add(name, size, true);
        emit fileInformationUpdated(name_, false);
    }
    if (entry_widget_)
        entry_widget_->forwardFileInformationDetermined(baseDirectory, name, size, isDirectory);
    ENTRY_TRACE("on_file_info_modified", "done.");
}

// An open directory takes a batch in one of three ways: its own bytes are added, -1 opens a share
// to be settled by resolveShare, and names outside the item make it mixed.
void VtdlDownloadEntry::_onFilesAccepted(qint64 size, qint64 acceptedBytes, quint64 numFiles,
                                         const QStringList& fileNames)
{
    VTDL_TRACE("vtdl::dl::dl_ent::on_files_accepted[%s] ... (size=%lld, accepted=%lld, files=%llu, names=%lld)",
               traceName().constData(), static_cast<long long>(size), static_cast<long long>(acceptedBytes),
               static_cast<unsigned long long>(numFiles), static_cast<long long>(fileNames.size()));
    if (!is_directory_) {
        ENTRY_TRACE("on_files_accepted", "skipped [not_dir].");
    } else if (size_fixed_) {
        ENTRY_TRACE("on_files_accepted", "skipped [already_size_fixed].");
    } else {
        bool anyAdded = false;
        bool outsideFound = false;
        for (const QString& fileName : fileNames) {
            if (contains(fileName)) {
                bool added = false;
                // The size is unknown until the file starts, hence -1.
                file_progress_model_->ensure(fileName, -1, &added);
                anyAdded |= added;
            } else {
                outsideFound = true;
            }
        }
        mixed_ |= outsideFound;
        // The bytes of such a batch cannot be assigned to this item, so the running sum is
        // dropped. The size then comes from the file records in determineSizeFixed.
        if (outsideFound) {
            total_size_ = 0;
            size_fixed_ = false;
        } else if (acceptedBytes < 0) {
            // Our names of a batch shared with other items: bytes to come.
            ++open_shares_;
        } else if (!mixed_ && !size_fixed_) {
            // The first batch replaces the unknown size instead of being added to it: -1, then
            // 100, then 150 for batches of 100 and 50.
            total_size_ = total_size_ < 0 ? acceptedBytes : total_size_ + acceptedBytes;
        }
        if (anyAdded || !outsideFound)
            emit fileInformationUpdated(name_, false);
        ENTRY_TRACE("on_files_accepted", "done.");
    }
    if (entry_widget_)
        entry_widget_->forwardFilesAccepted(size, acceptedBytes, numFiles, fileNames);
}

void VtdlDownloadEntry::_onFilesListed(bool whole)
{
    ENTRY_TRACE("on_files_listed", "...");
    if (!is_directory_) {
        ENTRY_TRACE("on_files_listed", "skipped [not_dir].");
    } else {
        // Must be set before the call below, which gives up on an item that is not listed.
        listed_ = true;
        if (determineSizeFixed())
            emit fileInformationUpdated(name_, false);
        ENTRY_TRACE("on_files_listed", "done.");
    }
    if (entry_widget_)
        entry_widget_->forwardFilesListed(whole);
}

// Returns true only for the call that fixes the size, so a caller can announce the change once. It
// is tried again whenever a listing, a share or a file start may have supplied the last missing
// piece.
bool VtdlDownloadEntry::determineSizeFixed()
{
    ENTRY_TRACE("determin_size_fixed", "...");
    if (!is_directory_) {
        ENTRY_TRACE("determin_size_fixed", "skipped [not_dir].");
        return false;
    }
    if (!listed_) {
        ENTRY_TRACE("determin_size_fixed", "skipped [not_listed_yet].");
        return false;
    }
    if (size_fixed_) {
        ENTRY_TRACE("determin_size_fixed", "skipped [already_size_fixed].");
        return false;
    }
    // A mixed item is summed from its files, which needs every one of their sizes.
    if (mixed_) {
        if (file_progress_model_->unknownSizeCount() > 0) {
            ENTRY_TRACE("determin_size_fixed", "skipped [size_unknown_found].");
            return false;
        }
        total_size_ = file_progress_model_->knownSizeSum();
        size_fixed_ = true;
        ENTRY_TRACE("determin_size_fixed", "done (mixed).");
        return true;
    }
    // With 100 bytes of its own and a share pending, the total stays open at 100; a share of 40
    // then makes it 140.
    if (open_shares_ > 0) {
        ENTRY_TRACE("determin_size_fixed", "skipped [share_open].");
        return false;
    }
    // Listed without any bytes means an empty item, whose size is zero and no longer unknown.
    if (total_size_ < 0)
        total_size_ = 0;
    size_fixed_ = true;
    ENTRY_TRACE("determin_size_fixed", "done (not_mixed).");
    return true;
}

void VtdlDownloadEntry::resolveShare(qint64 bytes)
{
    ENTRY_TRACE("resolve_share", "...");
    if (open_shares_ <= 0 || size_fixed_) {
        ENTRY_TRACE("resolve_share", "skipped [no_open_share].");
        return;
    }
    --open_shares_;
    // The unknown size of -1 is raised to zero first, or the sum would be one byte short.
    total_size_ = qMax<qint64>(0, total_size_) + qMax<qint64>(0, bytes);
    // The result is not needed, since the total has changed and is announced either way.
    determineSizeFixed();
    emit fileInformationUpdated(name_, false);
    if (entry_widget_)
        entry_widget_->forwardFilesListed(listed_);
    ENTRY_TRACE("resolve_share", "done.");
}

void VtdlDownloadEntry::setSuspended(bool suspended)
{
    if (suspended_ == suspended)
        return;
    suspended_ = suspended;
    emit fileInformationUpdated(name_, false);
    if (entry_widget_)
        entry_widget_->forwardStateChanged();
}

QString VtdlDownloadEntry::failureText(int maxLines) const
{
    // Avoids the walk over all rows while nothing has failed.
    if (!failed_ && file_progress_model_->finishedCount() == file_progress_model_->completedCount())
        return QString();
    QStringList lines;
    int more = 0;
    for (int row = 0; row < file_progress_model_->rowCount(); ++row) {
        const VtdlFileProgress* file = file_progress_model_->progressAt(row);
        if (!file->isFailed())
            continue;
        // With maxLines at 10 and 13 failed files, ten are listed and the last line counts the
        // other 3. A failed empty directory has no records and gives an empty text.
        if (lines.size() >= maxLines) {
            ++more;
            continue;
        }
        lines.append(file_progress_model_->pathAt(row) + QStringLiteral(": ")
                     + VtdlFileProgressModel::reasonLine(file->reason()));
    }
    if (more > 0)
        lines.append(tr("%n more failed file(s)", nullptr, more));
    return lines.join(QLatin1Char('\n'));
}

void VtdlDownloadEntry::_onFileTransferStarted(const QString& path, qint64 size)
{
    ENTRY_TRACE("on_file_transfer_started", "...");
    // The record's state is read before start changes it; both flags below depend on the old
    // state.
    const VtdlFileProgress* known = VtdlFileProgressModel::progressOf(file_progress_model_->find(path));
    // A failed file that starts again is retried by a later pass: the item is
    // not failed any more unless the retry fails too.
    const bool retried = known && known->isFailed();
    // A restarted file has been counted already. Announced files wait in the
    // started state; a waiting record is the item's own file (before its
    // first start) or one that started unannounced before.
    const bool firstStart = !known || known->state() == VtdlFileProgress::Started
        || (known->state() == VtdlFileProgress::Waiting && !started_);
    bool added = false;
    qint64 takenBack = 0;
    if (file_progress_model_->start(path, size, &added, &takenBack)) {
        current_file_ = path;
        current_file_size_ = size;
        emit currentFileTransferChanged(path);
        // Set only after firstStart has been worked out from the earlier value.
        started_ = true;
        if (!size_fixed_ && firstStart && size > 0)
            started_bytes_ += size;
        // Bytes taken back by a restart are held until new data arrives, so the bar does not drop
        // at the start itself. With 800 transferred and 300 taken back, the next 50 bytes give
        // 550.
        rewound_ += takenBack;
        // determineFinished does nothing while either flag is set, so both are cleared for the
        // retry to be judged.
        if (retried) {
            failed_ = false;
            completed_ = false;
        }
        // Comes after start, because this file's size may have been the last unknown one of a
        // mixed item.
        const bool fixed = determineSizeFixed();
        if (fixed || added || size >= 1)
            emit fileInformationUpdated(name_, false);
        ENTRY_TRACE("on_file_transfer_started", "done.");
    } else {
        ENTRY_TRACE("on_file_transfer_started", "skipped [not_started].");
    }
    if (entry_widget_)
        entry_widget_->forwardFileTransferStarted(path, size);
}

void VtdlDownloadEntry::_onDataTransferred(qint64 bytes)
{
    if (bytes > 0) {
        if (rewound_ > 0) {
            transferred_ -= rewound_;
            rewound_ = 0;
        }
        transferred_ += bytes;
    }
    // The event carries no path, so the bytes go to the file that started last.
    file_progress_model_->addBytes(current_file_, bytes);
    if (bytes > 0)
        emit fileInformationUpdated(name_, true);
    if (entry_widget_)
        entry_widget_->forwardDataTransferred(bytes);
}

// An empty directory is reported under its own name, as VtdlAcceptedFiles does for folders that
// were passed. It has no file record, so the outcome has to be recognised here.
bool VtdlDownloadEntry::isOwnEmptyDirectory(const QString& path) const
{
    return is_directory_ && size_fixed_ && total_size_ == 0 && path == name_;
}

// accepted is the file model's answer to the outcome. A refused outcome still clears the current
// file but changes nothing else, unless it belongs to the empty directory itself.
bool VtdlDownloadEntry::finishFile(const QString& path, bool accepted, bool failure)
{
    const bool ownDirectory = !accepted && isOwnEmptyDirectory(path);
    if (!current_file_.isEmpty() && path == current_file_) {
        current_file_.clear();
        emit currentFileTransferChanged(QString());
    }
    if (!accepted && !ownDirectory)
        return false;
    if (ownDirectory && failure && !completed_ && !failed_) {
        // An empty directory has no file record to carry its failure; with
        // none, the walk over the files would call it completed.
        failed_ = true;
    } else {
        // A completed empty directory passes here too: 0 finished of 0 rows is not short, and with
        // no failures it counts as completed.
        determineFinished();
    }
    emit fileInformationUpdated(name_, false);
    return true;
}

void VtdlDownloadEntry::_onFileTransferCompleted(const QString& path)
{
    ENTRY_TRACE("on_file_transfer_completed", "...");
    // The model records the outcome while the argument is evaluated, before finishFile looks at
    // its counts.
    if (finishFile(path, file_progress_model_->complete(path), false))
        ENTRY_TRACE("on_file_transfer_completed", "done.");
    else
        ENTRY_TRACE("on_file_transfer_completed", "skipped [refused].");
    if (entry_widget_)
        entry_widget_->forwardFileTransferCompleted(path);
}

void VtdlDownloadEntry::_onFileTransferFailed(const QString& path, quint16 reason)
{
    VTDL_TRACE("vtdl::dl::dl_ent::on_file_transfer_failed[%s] ... (reason=0x%04x)", traceName().constData(),
               unsigned(reason));
    if (finishFile(path, file_progress_model_->fail(path, reason), true))
        ENTRY_TRACE("on_file_transfer_failed", "done.");
    else
        ENTRY_TRACE("on_file_transfer_failed", "skipped [refused].");
    if (entry_widget_)
        entry_widget_->forwardFileTransferFailed(path, reason);
}

// Decides once; the outcome then stays until a failed file starts again. With 3 files, 2 completed
// and 1 failed, the item fails, but only after the third has reported.
bool VtdlDownloadEntry::determineFinished()
{
    ENTRY_TRACE("determin_finished", "...");
    if (completed_ || failed_) {
        ENTRY_TRACE("determin_finished", "skipped [alredy finished].");
        return false;
    }
    // Only reported outcomes count: a file whose bytes are all in may still fail.
    const quint32 finished = file_progress_model_->finishedCount();
    if (finished < static_cast<quint32>(file_progress_model_->rowCount())) {
        ENTRY_TRACE("determin_finished", "skipped [not_finished].");
        return false;
    }
    // One failed file fails the whole item, wherever it stands in the list.
    failed_ = finished > file_progress_model_->completedCount();
    completed_ = !failed_;
    ENTRY_TRACE("determin_finished", "done.");
    return true;
}

int VtdlDownloadEntry::progressValue() const
{
    if (completed_)
        return 100;
    if (failed_ || !size_fixed_ || !started_)
        return 0;
    // Also covers a fixed size of zero. Together with the next test it keeps the division below
    // from ever having a zero divisor.
    if (transferred_ >= total_size_)
        return 100;
    if (transferred_ <= 0)
        return 0;
    // The wider type keeps the multiplication by 100 from overflowing. The result is rounded down,
    // so 1999 of 2000 bytes give 99, and 100 needs all of them.
    return static_cast<int>(static_cast<__int128>(transferred_) * 100 / total_size_);
}

QString VtdlDownloadEntry::statusText() const
{
    if (completed_)
        return tr("Completed");
    if (failed_)
        return tr("Failed");
    if (size_fixed_ && started_) {
        const int value = progressValue();
        // Once all bytes are in, the text already reads as completed, before the outcome is
        // reported and even while suspended.
        if (value >= 100)
            return tr("Completed");
        if (suspended_)
            return tr("Suspended at %1%").arg(value);
        return QString::number(value) + QLatin1Char('%');
    }
    // With the size still open there is no percentage to name.
    if (suspended_ && started_)
        return tr("Suspended");
    return started_ ? tr("In process ...") : tr("Waiting ...");
}

// Repeats fixed wordings of statusText, so a change to one of them there has to be made here too.
QStringList VtdlDownloadEntry::statusTexts()
{
    return {tr("Completed"), tr("Failed"), tr("In process ..."), tr("Waiting ...")};
}
