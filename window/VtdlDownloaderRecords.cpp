// Records kept across launches: the index entry and lock of this server,
// session and save folder, and the overwrite question put to the user.
#include "window/VtdlDownloader.h"

#include "app/VtdlApplicationLog.h"
#include "app/VtdlServerConfiguration.h"
#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwOverwriteDialog.h"

#include <QDir>
#include <QFileInfo>

static_assert(int(VtqwOverwriteDialog::Choice::Overwrite) == int(VtdlDownloadOperation::OverwriteAnswer::Overwrite) &&
              int(VtqwOverwriteDialog::Choice::Skip) == int(VtdlDownloadOperation::OverwriteAnswer::Skip) &&
              int(VtqwOverwriteDialog::Choice::KeepBoth) == int(VtdlDownloadOperation::OverwriteAnswer::KeepBoth));

bool VtdlDownloader::claim_record()
{
    qDebug("vtdl::downloader::claim_record ...");
    if (!record_index_) {
        record_index_ = std::make_unique<vtdl::VtdlRecordIndex>(
            vtdl::VtdlRecordIndex::beside_proxy_log(vtdl::VtdlApplicationLog::default_directory()));
        record_index_->prune(now());
    }
    record_key_ = vtdl::VtdlRecordIndex::key(server_->host, server_->port, server_->session_id, save_to_);
    if (!record_index_->claim(record_key_)) {
        qInfo("vtdl::downloader::claim_record refused [running_elsewhere].");
        refuse_running_twice();
        return false;
    }
    // A record of this window's own (a resume) stays the one to continue from.
    if (record_path_.isEmpty()) {
        record_path_ = record_index_->find(record_key_);
        if (!record_path_.isEmpty())
            qInfo("vtdl::downloader::claim_record continues from %s.",
                  qUtf8Printable(QFileInfo(record_path_).fileName()));
    }
    qDebug("vtdl::downloader::claim_record done.");
    return true;
}

void VtdlDownloader::refuse_running_twice()
{
    refused_ = true;
    QPointer<VtdlDownloader> self(this);
    VtqwMessageBox::warning(this, tr("Download already running"),
                            tr("This download into \"%1\" is already running in another window. This window "
                               "closes without downloading.")
                                .arg(QDir::toNativeSeparators(save_to_)),
                            QMessageBox::Ok);
    if (!self)
        return;
    // Its index entry and records belong to the running window.
    record_key_.clear();
    record_index_.reset();
    save_to_.clear();
    abort();
}

void VtdlDownloader::note_record_path()
{
    if (record_index_ && record_index_->holds_lock() && !record_path_.isEmpty())
        record_index_->store(record_key_, record_path_);
}

void VtdlDownloader::settle_record_files()
{
    cleanup_prev_record_file();
    const bool keep = !completed_ && record_index_ && record_index_->holds_lock() && !record_path_.isEmpty();
    if (keep) {
        note_record_path();
        qDebug("vtdl::downloader::settle_record_files kept (path=%s).", qUtf8Printable(record_path_));
        record_path_.clear();
    } else {
        cleanup_record_file();
        if (record_index_ && record_index_->holds_lock())
            record_index_->remove(record_key_);
    }
    if (record_index_)
        record_index_->release();
}

void VtdlDownloader::_onDownloadOverwriteConfirmationRequested(QString sourcePath, qlonglong sourceSize,
                                                               QDateTime sourceDateAndTime, QString targetPath,
                                                               qlonglong targetSize, QDateTime targetDateAndTime,
                                                               QString, VtdlDownloadOperation* op)
{
    qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested ...");
    if (!op)
        return;
    if (op != download_operation_ || closing_) {
        op->onOverwriteResponded(int(VtdlDownloadOperation::OverwriteAnswer::Skip), false);
        qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested skipped [not_asking].");
        return;
    }
    // A dialog still open belongs to a question released without its answer;
    // answering it now would answer this one.
    if (overwrite_dialog_) {
        overwrite_dialog_->disconnect(this);
        overwrite_dialog_->deleteLater();
    }
    auto* dialog = new VtqwOverwriteDialog(this);
    const QString name = QDir(save_to_).relativeFilePath(targetPath);
    dialog->setFile(QDir::toNativeSeparators(name.startsWith(QLatin1String("..")) ? sourcePath : name), targetSize,
                    targetDateAndTime, sourceSize, sourceDateAndTime);
    QPointer<VtdlDownloadOperation> asking(op);
    connect(dialog, &QDialog::finished, this, [dialog, asking](int) {
        if (asking)
            asking->onOverwriteResponded(int(dialog->choice()), dialog->applyToAll());
        dialog->deleteLater();
    });
    overwrite_dialog_ = dialog;
    dialog->open();
    qDebug("vtdl::downloader::on_dl_overwrite_confirmation_requested done.");
}

void VtdlDownloader::close_overwrite_dialog()
{
    if (overwrite_dialog_) {
        // finished() answers Skip, and the dialog deletes itself.
        overwrite_dialog_->reject();
        overwrite_dialog_ = nullptr;
    }
}
