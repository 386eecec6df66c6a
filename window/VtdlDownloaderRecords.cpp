// A record lock held by another window, and the overwrite question put to
// the user.
#include "window/VtdlDownloader.h"

#include "app/VtdlServerConfiguration.h"
#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwOverwriteDialog.h"
#include "window/VtdlProgressRouter.h"

#include <QDir>

static_assert(int(VtqwOverwriteDialog::Choice::Overwrite) == int(VtdlDownloadOperation::OverwriteAnswer::Overwrite) &&
              int(VtqwOverwriteDialog::Choice::Skip) == int(VtdlDownloadOperation::OverwriteAnswer::Skip) &&
              int(VtqwOverwriteDialog::Choice::KeepBoth) == int(VtdlDownloadOperation::OverwriteAnswer::KeepBoth));

bool VtdlDownloader::claim_record()
{
    if (records_.claim(server_->host, server_->port, server_->session_id, save_to_, now()))
        return true;
    refuse_running_twice();
    return false;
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
    records_.give_up();
    save_to_.clear();
    abort();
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
    connect(dialog, &QDialog::finished, this, [this, dialog, asking, name](int) {
        if (asking) {
            // The proxy reports a skipped file as refused: the entry tells
            // the user's choice instead.
            if (dialog->choice() == VtqwOverwriteDialog::Choice::Skip && !closing_)
                progress_router_->note_skipped(name, dialog->applyToAll());
            asking->onOverwriteResponded(int(dialog->choice()), dialog->applyToAll());
        }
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
