// The steps after connecting: list, save folder, download, close, and what
// the operations report at their end.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlPreferences.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlCloseOperation.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwUtility.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlQueueGate.h"
#include "window/VtdlStatusPanel.h"

#include <QComboBox>
#include <QPointer>
#include <QDir>
#include <QToolButton>
#include <QUrl>

namespace {

// How long a close that the user is waiting on may take before the program
// ends without it (the teardown then stops the proxy).
constexpr int kCloseDeadlineMs = 3000;

}  // namespace

bool VtdlDownloader::setup_to_list()
{
    qDebug("vtdl::downloader::setup_to_list ...");
    if (aborted_) {
        qDebug("vtdl::downloader::setup_to_list skipped [already_aborted].");
        return false;
    }
    if (preferences_->choose_folder_before_listing && !setup_save_to()) {
        qDebug("vtdl::downloader::setup_to_list skipped [setup_save_to_failed].");
        return false;
    }
    if (!file_system_ || !connected_) {
        emit _unrecoverableError();
        qDebug("vtdl::downloader::setup_to_list skipped [missing_connection].");
        return false;
    }
    auto* op = new VtdlListOperation(file_system_.get(), this);
    connect(op, &VtdlListOperation::fileSystemExceptionThrown, this, &VtdlDownloader::_onFileSystemExceptionThrown);
    connect(op, &VtdlListOperation::listPerformed, this, &VtdlDownloader::_onListed);
    connect(this, &VtdlDownloader::listedConsumed, op, &VtdlListOperation::onConfirmed);
    // The status line follows from the state (refresh_controls).
    if (!preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->add_listing_line();
    failed_ = false;
    // The previous operation may still be leaving the queue: the gate
    // registers this one once it has.
    session_gate_->submit(op, "setup_to_list");
    schedule_refresh();
    qDebug("vtdl::downloader::setup_to_list done.");
    return true;
}

bool VtdlDownloader::setup_save_to()
{
    qDebug("vtdl::downloader::setup_save_to ...");
    if (aborted_) {
        qDebug("vtdl::downloader::setup_save_to skipped [already_aborted].");
        return false;
    }
    if (!save_to_.isEmpty()) {
        qDebug("vtdl::downloader::setup_save_to skipped [already_chosen].");
        return true;
    }
    choosing_folder_ = true;
    schedule_refresh();
    QPointer<VtdlDownloader> self(this);
    const QString folder = VtqwUtility::chooseFolder(this, tr("Choose a folder to save files"), QDir::homePath());
    if (!self)
        return false;
    choosing_folder_ = false;
    schedule_refresh();
    if (closing_) {
        qDebug("vtdl::downloader::setup_save_to skipped [closing].");
        return false;
    }
    if (folder.isEmpty()) {
        abort();
        qDebug("vtdl::downloader::setup_save_to skipped [choose_save_to_canceled].");
        return false;
    }
    save_to_ = folder;
    if (!claim_record()) {
        qDebug("vtdl::downloader::setup_save_to skipped [running_elsewhere].");
        return false;
    }
    const QString url = QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    save_to_link_label_->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), QDir::toNativeSeparators(folder).toHtmlEscaped()));
    save_to_link_label_->setAccessibleName(tr("Saving to : ") + QDir::toNativeSeparators(folder));
    folder_icon_label_->setVisible(true);
    saving_to_label_->setVisible(true);
    save_to_link_label_->setVisible(true);
    if (preferences_->show_window_after_folder_chosen) {
        show();
        raise();
        activateWindow();
    }
    qDebug("vtdl::downloader::setup_save_to done.");
    return true;
}

bool VtdlDownloader::setup_to_download()
{
    qDebug("vtdl::downloader::setup_to_download ...");
    if (aborted_) {
        qDebug("vtdl::downloader::setup_to_download skipped [already_aborted].");
        return false;
    }
    if (!preferences_->choose_folder_before_listing && !setup_save_to()) {
        qDebug("vtdl::downloader::setup_to_download skipped [setup_save_to_canceled].");
        return false;
    }
    if (!file_system_ || !connected_) {
        emit _unrecoverableError();
        qDebug("vtdl::downloader::setup_to_download skipped [missing_connection].");
        return false;
    }
    teardown_dl();
    auto* op = new VtdlDownloadOperation(file_system_.get(), this);
    op->set_destination(save_to_);
    entry_model_->collectSources(op);
    op->set_record_path(records_.record_path());
    connect_download_operation(op);
    // The previous download operation may still be leaving its queue.
    download_gate_->submit(op, "setup_to_download", [this](bool registered) {
        if (!registered) {
            emit _unrecoverableError();
            qDebug("vtdl::downloader::setup_to_connect dl_op_reg failed.");
        }
    });
    download_operation_ = op;
    entry_model_->setSuspended(false);
    status_panel_->download_started();
    set_started();
    change_speed_limit_on_op_entered();
    qDebug("vtdl::downloader::setup_to_download done.");
    return true;
}

void VtdlDownloader::connect_download_operation(VtdlDownloadOperation* op)
{
    using Op = VtdlDownloadOperation;
    using Self = VtdlDownloader;
    using Router = VtdlProgressRouter;
    // The per-file progress goes to the entries through the router, and the
    // ends come from it once the entries have heard what came before them.
    progress_router_->follow(op);
    connect(progress_router_, &Router::fileSystemExceptionThrown, this, &Self::_onFileSystemExceptionThrown,
            Qt::UniqueConnection);
    connect(op, &Op::recordingPathNotified, this, &Self::_onDownloadRecordingPathNotified);
    connect(progress_router_, &Router::aborted, this, &Self::_onDownloadAborted, Qt::UniqueConnection);
    connect(progress_router_, &Router::disconnected, this, &Self::_onDownloadDisconnected, Qt::UniqueConnection);
    connect(progress_router_, &Router::completed, this, &Self::_onDownloadCompleted, Qt::UniqueConnection);
    connect(progress_router_, &Router::failed, this, &Self::_onDownloadFailed, Qt::UniqueConnection);
    connect(progress_router_, &Router::listed, this, &Self::_onDownloadListed, Qt::UniqueConnection);
    connect(op, &Op::overwriteConfirmationRequested, this, &Self::_onDownloadOverwriteConfirmationRequested);
    connect(op, &Op::fileConfirmationRequested, this, &Self::_onDownloadFileConfirmationRequested);
    connect(progress_router_, &Router::downloadPerformed, this, &Self::_onDownloaded, Qt::UniqueConnection);
}

// --- End notifications of the download operation ----------------------------

void VtdlDownloader::_onDownloadRecordingPathNotified(QString path, VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_recording_path_notified ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_recording_path_notified skipped [dlop_null].");
        return;
    }
    records_.replace(path);
    qDebug("vtdl::downloader::on_dl_recording_path_notified done.");
}

void VtdlDownloader::_onDownloadCompleted(VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_completed ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_completed skipped [dlop_null].");
        return;
    }
    dl_state_ = DlState::Completed;
    completed_ = true;
    status_panel_->download_completed();
    teardown_dl();
    schedule_refresh();
    qDebug("vtdl::downloader::on_dl_completed done.");
}

// The three ways a download operation ends without completing: suspended,
// counting down to a resume unless the user asked for the suspension.
void VtdlDownloader::end_download_suspended(const char* step, bool disconnected)
{
    qDebug("vtdl::downloader::%s ...", step);
    if (!download_operation_) {
        qDebug("vtdl::downloader::%s skipped [dlop_null].", step);
        return;
    }
    setup_on_dl_suspended(disconnected);
    teardown_dl();
    if (disconnected)
        teardown_connected();
    qDebug("vtdl::downloader::%s done.", step);
}

void VtdlDownloader::_onDownloadAborted(VtdlDownloadOperation*)
{
    end_download_suspended("on_dl_aborted", false);
}

void VtdlDownloader::_onDownloadFailed(VtdlDownloadOperation*)
{
    end_download_suspended("on_dl_failed", false);
}

void VtdlDownloader::_onDownloadDisconnected(VtdlDownloadOperation*)
{
    end_download_suspended("on_dl_disconnected", true);
}

void VtdlDownloader::_onDownloaded(VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_downloaded ...");
    refresh_connection_indicator();
    if (completed_) {
        update_files_and_progress();
        desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::Completed, save_to_), isActiveWindow());
        VtqwMessageBox::information(this, tr("Confirmation"), tr("Download completed."), QMessageBox::Ok);
        setup_to_close();
    }
    qDebug("vtdl::downloader::on_downloaded done.");
}

bool VtdlDownloader::setup_to_close()
{
    qDebug("vtdl::downloader::setup_to_close ...");
    if (!file_system_ || !connected_) {
        qDebug("vtdl::downloader::setup_to_close skipped[not_connected]");
        return false;
    }
    auto* op = new VtdlCloseOperation(file_system_.get(), this);
    connect(op, &VtdlCloseOperation::fileSystemExceptionThrown, this,
            &VtdlDownloader::_onFileSystemExceptionThrown);
    connect(op, &VtdlCloseOperation::closePerformed, this, &VtdlDownloader::_onClosed);
    // A speed change may still be leaving the queue: the gate waits for it.
    session_gate_->submit(op, "setup_to_close");
    qDebug("vtdl::downloader::setup_to_close done.");
    return true;
}

void VtdlDownloader::_onClosed(VtdlCloseOperation*)
{
    qDebug("vtdl::downloader::on_closed ...");
    close_deadline_.stop();
    teardown_connected();
    if (!completed_ && !aborted_ && dl_state_ != DlState::Suspended)
        failed_ = true;  // Re-start reconnects
    schedule_refresh();
    if (aborted_)
        end_event_loop(0);
    qDebug("vtdl::downloader::on_closed done.");
}

void VtdlDownloader::abort()
{
    qDebug("vtdl::downloader::on_aborted ...");
    if (aborted_) {
        qDebug("vtdl::downloader::on_aborted skipped [already_aborted].");
        return;
    }
    aborted_ = true;
    schedule_refresh();
    // A proxy still starting is not waited for.
    lifecycle_->cancel_creation();
    // The user has given up: a connect result arriving now must not put up
    // boxes of its own or abort a second time.
    if (connect_dialog_) {
        for (VtdlOpenOperation* op : findChildren<VtdlOpenOperation*>(QString(), Qt::FindDirectChildrenOnly))
            op->disconnect(connect_dialog_);
        connect_dialog_->disconnect(this);
        connect_dialog_->hide();
    }
    refresh_connection_indicator();
    teardown_interfaces();
    desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::Aborted, save_to_), isActiveWindow());
    QPointer<VtdlDownloader> self(this);
    // A refused second launch has told the user already.
    if (!refused_)
        VtqwMessageBox::information(this, tr("Confirmation"), tr("Download aborted."), QMessageBox::Ok);
    if (!self)
        return;
    if (!connected_ || closing_ || !setup_to_close()) {
        end_event_loop(0);
    } else {
        // A proxy that no longer answers must not keep the program alive.
        close_deadline_.disconnect(this);
        connect(&close_deadline_, &QTimer::timeout, this, [this] { end_event_loop(0); });
        close_deadline_.start(kCloseDeadlineMs);
    }
    qDebug("vtdl::downloader::on_aborted done.");
}

void VtdlDownloader::_onFileSystemExceptionThrown(QString title, QString message, bool disconnected)
{
    qDebug("vtdl::downloader::on_file_system_exception_thrown (disconnected=%d) ...", disconnected ? 1 : 0);
    // The user has given up: an operation cut off by the close is no news.
    if (aborted_) {
        qDebug("vtdl::downloader::on_file_system_exception_thrown skipped [aborted].");
        return;
    }
    resuming_ = false;
    // Only a lost connection is torn down here; any other error leaves the
    // connect dialog and the connection to the step that reported it.
    if (disconnected)
        teardown_connected();
    if (!listed_ && preferences_->choose_folder_before_listing)
        failed_ = true;
    schedule_refresh();
    QPointer<VtdlDownloader> self(this);
    VtqwMessageBox::warning(this, title, message, QMessageBox::Ok);
    if (!self || closing_ || aborted_)
        return;
    if (listed_)
        setup_on_dl_suspended(disconnected || !connected_);
    // Whatever the step, the user is left with the window and its Re-start.
    end_visibly();
    schedule_refresh();
    qDebug("vtdl::downloader::on_file_system_exception_thrown done.");
}

void VtdlDownloader::_onUnrecoverableError()
{
    qDebug("vtdl::downloader::on_unrecoverable_error ...");
    teardown();
    end_visibly();
    qDebug("vtdl::downloader::on_unrecoverable_error done.");
}
