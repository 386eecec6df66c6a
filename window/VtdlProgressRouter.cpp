#include "window/VtdlProgressRouter.h"

#include "fs/base/VtfsReasonCode.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"

#include <QDir>
#include <QFileInfo>

VtdlProgressRouter::VtdlProgressRouter(VtdlDownloadEntryModel* model, QObject* parent)
    : QObject(parent), entry_model_(model), accepted_files_(model), queue_(this)
{
}

void VtdlProgressRouter::follow(VtdlDownloadOperation* operation)
{
    // The same operation again starts a new pass on the subscription it has.
    const bool subscribed = operation_ == operation;
    operation_ = operation;
    routing_ = true;
    failed_files_.clear();
    skipped_.clear();
    skip_all_ = false;
    data_flowing_ = false;
    accepted_files_.beginPass();
    if (subscribed)
        return;
    ++generation_;
    subscribe(operation);
    relay_ends(operation);
}

void VtdlProgressRouter::unfollow()
{
    operation_ = nullptr;
    routing_ = false;
    ++generation_;
}

// On the operation's worker thread each notice only joins the queue; it is
// routed on this thread. A notice of an earlier pass, or of an operation
// that has gone, routes nothing (routes()).
void VtdlProgressRouter::subscribe(VtdlDownloadOperation* operation)
{
    using Op = VtdlDownloadOperation;
    const auto direct = Qt::DirectConnection;
    connect(operation, &Op::transferStarted, this, [this](QString name, qlonglong size, Op* op) {
        queue_.post([this, name, size, pass = QPointer<Op>(op)] { _onDownloadTransferStarted(name, size, pass); });
    }, direct);
    connect(operation, &Op::dataTransferred, this, [this](qlonglong size, Op* op) {
        queue_.post([this, size, pass = QPointer<Op>(op)] { _onDownloadDataTransferred(size, pass); });
    }, direct);
    connect(operation, &Op::transferCompleted, this, [this](QString name, Op* op) {
        queue_.post([this, name, pass = QPointer<Op>(op)] { _onDownloadTransferCompleted(name, pass); });
    }, direct);
    connect(operation, &Op::transferFailed, this, [this](QString name, ushort reason, Op* op) {
        queue_.post([this, name, reason, pass = QPointer<Op>(op)] { _onDownloadTransferFailed(name, reason, pass); });
    }, direct);
    connect(operation, &Op::filesAccepted, this,
            [this](qlonglong size, qlonglong transfer, qulonglong count, QStringList names, Op* op) {
                queue_.post([this, size, transfer, count, names, pass = QPointer<Op>(op)] {
                    _onDownloadFilesAccepted(size, transfer, count, names, pass);
                });
            }, direct);
    connect(operation, &Op::filesAcceptedDir, this, [this](qulonglong dirs, qulonglong empty, Op* op) {
        queue_.post([this, dirs, empty, pass = QPointer<Op>(op)] { _onDownloadFilesAcceptedDir(dirs, empty, pass); });
    }, direct);
}

// The window hears the operation's ends from here, after the entries have
// heard what came before them. Unlike the progress they are relayed after
// the pass has ended (the error of a failure comes after the failure), but
// only while no later operation is followed.
void VtdlProgressRouter::relay_ends(VtdlDownloadOperation* operation)
{
    using Op = VtdlDownloadOperation;
    using Self = VtdlProgressRouter;
    const auto direct = Qt::DirectConnection;
    const std::pair<void (Op::*)(Op*), void (Self::*)(Op*)> ends[] = {
        {&Op::aborted, &Self::aborted}, {&Op::disconnected, &Self::disconnected},
        {&Op::failed, &Self::failed}, {&Op::completed, &Self::completed},
        {&Op::downloadPerformed, &Self::downloadPerformed}};
    for (const auto& [end, relay] : ends) {
        const bool completion = end == &Op::completed;
        connect(operation, end, this, [this, completion, relay, generation = generation_](Op* op) {
            queue_.post([this, completion, relay, op, generation, pass = QPointer<Op>(op)] {
                if (!follows(generation))
                    return;
                if (completion)
                    _onDownloadCompleted(pass);
                else if (relay != &Self::downloadPerformed)
                    _onDownloadEnded(pass);
                (this->*relay)(op);
            });
        }, direct);
    }
    connect(operation, &Op::listed, this, [this, generation = generation_](qlonglong size, qlonglong transfer, Op* op) {
        queue_.post([this, size, transfer, op, generation, pass = QPointer<Op>(op)] {
            if (!follows(generation))
                return;
            _onDownloadListed(size, transfer, pass);
            emit listed(size, transfer, op);
        });
    }, direct);
    connect(operation, &Op::fileSystemExceptionThrown, this,
            [this, generation = generation_](QString title, QString message, bool gone) {
                queue_.post([this, title, message, gone, generation] {
                    if (follows(generation))
                        emit fileSystemExceptionThrown(title, message, gone);
                });
            }, direct);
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

void VtdlProgressRouter::_onDownloadTransferStarted(QString fileName, qlonglong size, VtdlDownloadOperation* op)
{
    if (!routes(op)) {
        qDebug("vtdl::downloader::on_dl_transfer_started skipped [dlop_null].");
        return;
    }
    VtdlDownloadEntry* entry = entry_for(fileName);
    if (entry)
        emit entry->fileTransferStarted(fileName, size);
    accepted_files_.fileStarted(fileName, size, entry);
}

void VtdlProgressRouter::_onDownloadDataTransferred(qlonglong size, VtdlDownloadOperation* op)
{
    if (!routes(op)) {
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

void VtdlProgressRouter::_onDownloadTransferCompleted(QString fileName, VtdlDownloadOperation* op)
{
    if (!routes(op)) {
        qDebug("vtdl::downloader::on_dl_transfer_completed skipped [dlop_null].");
        return;
    }
    if (VtdlDownloadEntry* entry = entry_for(fileName))
        emit entry->fileTransferCompleted(fileName);
}

void VtdlProgressRouter::_onDownloadTransferFailed(QString fileName, ushort reason, VtdlDownloadOperation* op)
{
    if (!routes(op)) {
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
                                                  QStringList fileNames, VtdlDownloadOperation* op)
{
    if (!routes(op)) {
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
void VtdlProgressRouter::_onDownloadListed(qlonglong, qlonglong, VtdlDownloadOperation* op)
{
    if (!routes(op))
        return;
    accepted_files_.listed();
}

void VtdlProgressRouter::_onDownloadCompleted(VtdlDownloadOperation* op)
{
    if (!routes(op))
        return;
    complete_empty_directories();
    _onDownloadEnded(op);
}

// Whatever the operation still sends belongs to no pass any more.
void VtdlProgressRouter::_onDownloadEnded(VtdlDownloadOperation* op)
{
    if (routes(op))
        routing_ = false;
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
