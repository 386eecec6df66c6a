// The save folder's side of the controller: the record lock, refused when
// another window runs this download, and the overwrite question.
#include "window/VtdlDownloader.h"

#include "window/VtdlClosing.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlSaveFolder.h"

// Reads the paths from save_folder_ at each call and leaves two decisions to it: whether this
// window may claim the record, and what happens to a file that already exists. A refused claim
// ends in abort(). An overwrite question is either answered with Skip at once or passed on
// together with its operation.
const QString& VtdlDownloader::save_to() const
{
    return save_folder_->path();
}

const QString& VtdlDownloader::record_path() const
{
    return save_folder_->records().record_path();
}

const QString& VtdlDownloader::prev_record_path() const
{
    return save_folder_->records().prev_record_path();
}

bool VtdlDownloader::claim_record(const QString& folder)
{
    if (save_folder_->claim(folder, *server_, now()))
        return true;
    // Set before abort(), which reads it to leave out its own message box.
    steps_.refused = true;
    // Goes null if the window is destroyed while refuse() runs, and abort() must not be called on
    // it then.
    QPointer<VtdlDownloader> self(this);
    save_folder_->refuse();
    if (self)
        abort();
    return false;
}

void VtdlDownloader::_onDownloadOverwriteConfirmationRequested(QString sourcePath, qlonglong sourceSize,
                                                               QDateTime sourceDateAndTime, QString targetPath,
                                                               qlonglong targetSize, QDateTime targetDateAndTime,
                                                               QString, VtdlDownloadOperation* op)
{
    qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested ...");
    if (!op)
        return;
    if (op != download_operation_ || close_->is_closing()) {
        // An operation that is no longer the current one, or is caught by the close, still gets
        // its answer.
        op->onOverwriteResponded(int(VtdlDownloadOperation::OverwriteAnswer::Skip), false);
        qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested skipped [not_asking].");
        return;
    }
    save_folder_->ask_overwrite(op, sourcePath, sourceSize, sourceDateAndTime, targetPath, targetSize,
                                targetDateAndTime);
    qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested done.");
}
