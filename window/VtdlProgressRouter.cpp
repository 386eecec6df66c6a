#include "window/VtdlProgressRouter.h"

#include "fs/base/VtfsReasonCode.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"

#include <QDir>
#include <QFileInfo>

VtdlProgressRouter::VtdlProgressRouter(VtdlDownloadEntryModel* model, QObject* parent)
    : QObject(parent), entry_model_(model), accepted_files_(model)
{
}

void VtdlProgressRouter::follow(VtdlDownloadOperation* operation)
{
    if (operation_)
        operation_->disconnect(this);
    operation_ = operation;
    failed_files_.clear();
    skipped_.clear();
    skip_all_ = false;
    data_flowing_ = false;
    accepted_files_.beginPass();
    using Op = VtdlDownloadOperation;
    using Self = VtdlProgressRouter;
    connect(operation, &Op::transferStarted, this, &Self::_onDownloadTransferStarted);
    connect(operation, &Op::dataTransferred, this, &Self::_onDownloadDataTransferred);
    connect(operation, &Op::transferCompleted, this, &Self::_onDownloadTransferCompleted);
    connect(operation, &Op::transferFailed, this, &Self::_onDownloadTransferFailed);
    connect(operation, &Op::filesAccepted, this, &Self::_onDownloadFilesAccepted);
    connect(operation, &Op::filesAcceptedDir, this, &Self::_onDownloadFilesAcceptedDir);
    connect(operation, &Op::listed, this, &Self::_onDownloadListed);
    connect(operation, &Op::completed, this, &Self::_onDownloadCompleted);
    for (auto end : {&Op::aborted, &Op::failed, &Op::disconnected})
        connect(operation, end, this, &Self::_onDownloadEnded);
}

VtdlDownloadEntry* VtdlProgressRouter::find_download(const QString& name)
{
    const QModelIndex index = entry_model_->findEntry(name);
    VtdlDownloadEntry* entry = index.isValid() ? VtdlDownloadEntryModel::entryOf(index) : nullptr;
    if (!entry) {
        qDebug("vtdl::downloader::find_download skipped [not_found].");
        return nullptr;
    }
    qDebug("vtdl::downloader::find_download done (%s).", qUtf8Printable(entry->name()));
    return entry;
}

// The transfer names an entry's files one after the other: the last entry
// answers most names without a lookup.
VtdlDownloadEntry* VtdlProgressRouter::entry_for(const QString& fileName)
{
    if (current_entry_ && current_entry_->contains(fileName))
        return current_entry_;
    current_entry_ = find_download(fileName);
    return current_entry_;
}

void VtdlProgressRouter::_onDownloadTransferStarted(QString fileName, qlonglong size, VtdlDownloadOperation*)
{
    if (!operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_started skipped [dlop_null].");
        return;
    }
    VtdlDownloadEntry* entry = entry_for(fileName);
    if (entry)
        emit entry->fileTransferStarted(fileName, size);
    accepted_files_.fileStarted(fileName, size, entry);
}

void VtdlProgressRouter::_onDownloadDataTransferred(qlonglong size, VtdlDownloadOperation*)
{
    if (!operation_) {
        qDebug("vtdl::downloader::on_dl_data_transferred skipped [dlop_null].");
        return;
    }
    if (!current_entry_) {
        qDebug("vtdl::downloader::on_dl_data_transferred skipped [dlprg_null].");
        return;
    }
    emit current_entry_->dataTransferred(size);
    if (!data_flowing_) {
        data_flowing_ = true;
        emit dataFlowing();
    }
}

void VtdlProgressRouter::_onDownloadTransferCompleted(QString fileName, VtdlDownloadOperation*)
{
    if (!operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_completed skipped [dlop_null].");
        return;
    }
    if (VtdlDownloadEntry* entry = entry_for(fileName))
        emit entry->fileTransferCompleted(fileName);
}

void VtdlProgressRouter::_onDownloadTransferFailed(QString fileName, ushort reason, VtdlDownloadOperation*)
{
    if (!operation_) {
        qDebug("vtdl::downloader::on_dl_transfer_failed skipped [dlop_null].");
        return;
    }
    qDebug("vtdl::downloader::on_dl_transfer_failed (%s reason=%04x).", qUtf8Printable(fileName), reason);
    // The proxy refuses to write a file the user chose to keep.
    if (reason == fs::reason::permission_denied && was_skipped(fileName))
        reason = VtdlFileProgressModel::kSkippedReason;
    failed_files_.append({fileName, reason});
    if (VtdlDownloadEntry* entry = entry_for(fileName))
        emit entry->fileTransferFailed(fileName, reason);
    emit fileFailed(fileName, reason);
}

void VtdlProgressRouter::_onDownloadFilesAccepted(qlonglong size, qlonglong, qulonglong numFiles,
                                                  QStringList fileNames, VtdlDownloadOperation*)
{
    if (!operation_) {
        qDebug("vtdl::downloader::on_dl_files_accepted skipped [dlop_null].");
        return;
    }
    accepted_files_.accept(size, numFiles, fileNames);
}

void VtdlProgressRouter::_onDownloadFilesAcceptedDir(qulonglong numDirs, qulonglong numEmptyDirs,
                                                     VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_files_accepted_dir (dirs=%llu empty=%llu).", numDirs, numEmptyDirs);
}

// The entries' side of the operation's own listing; the window checks the
// free space for it.
void VtdlProgressRouter::_onDownloadListed(qlonglong, qlonglong, VtdlDownloadOperation*)
{
    if (!operation_)
        return;
    accepted_files_.listed();
}

void VtdlProgressRouter::_onDownloadCompleted(VtdlDownloadOperation* op)
{
    if (!operation_)
        return;
    complete_empty_directories();
    _onDownloadEnded(op);
}

// Whatever the operation still sends belongs to no pass any more.
void VtdlProgressRouter::_onDownloadEnded(VtdlDownloadOperation*)
{
    if (operation_)
        operation_->disconnect(this);
    operation_ = nullptr;
}

// A directory without files has no file event to finish it; the whole
// download has completed, so it has too.
void VtdlProgressRouter::complete_empty_directories()
{
    for (int row = 0; row < entry_model_->rowCount(); ++row) {
        VtdlDownloadEntry* entry = entry_model_->entryAt(row);
        if (entry->isDirectory() && !entry->isCompleted() && !entry->isFailed() &&
            entry->fileProgressModel()->rowCount() == 0)
            emit entry->fileTransferCompleted(entry->name());
    }
}

void VtdlProgressRouter::note_skipped(const QString& name, bool to_all)
{
    skipped_.append(name);
    skip_all_ = skip_all_ || to_all;
}

bool VtdlProgressRouter::was_skipped(const QString& fileName) const
{
    if (skipped_.contains(fileName))
        return true;
    // After "Apply to all" the proxy skips the rest without asking: those
    // are the files already in the folder.
    return skip_all_ && operation_ && QFileInfo::exists(QDir(operation_->destination()).filePath(fileName));
}
