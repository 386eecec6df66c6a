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
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlStatusPanel.h"

#include <QComboBox>
#include <QPointer>
#include <QToolButton>

bool VtdlDownloader::setup_to_list()
{
    qDebug("vtdl::downloader::setup_to_list ...");
    if (steps_.aborted) {
        qDebug("vtdl::downloader::setup_to_list skipped [already_aborted].");
        return false;
    }
    if (preferences_->choose_folder_before_listing && !setup_save_to()) {
        qDebug("vtdl::downloader::setup_to_list skipped [setup_save_to_failed].");
        return false;
    }
    if (!file_system() || !steps_.connected) {
        emit _unrecoverableError();
        qDebug("vtdl::downloader::setup_to_list skipped [missing_connection].");
        return false;
    }
    auto* op = new VtdlListOperation(file_system(), queues_);
    connect(op, &VtdlListOperation::fileSystemExceptionThrown, this, &VtdlDownloader::_onFileSystemExceptionThrown);
    connect(op, &VtdlListOperation::listPerformed, this, &VtdlDownloader::_onListed);
    connect(this, &VtdlDownloader::listedConsumed, op, &VtdlListOperation::onConfirmed);
    // The status line follows from the state (refresh_controls).
    if (!preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->add_listing_line();
    steps_.failed = false;
    // The previous operation may still be leaving the queue: the gate
    // registers this one once it has.
    queues_->submit_session(op, "setup_to_list");
    schedule_refresh();
    qDebug("vtdl::downloader::setup_to_list done.");
    return true;
}

bool VtdlDownloader::setup_save_to()
{
    qDebug("vtdl::downloader::setup_save_to ...");
    if (steps_.aborted) {
        qDebug("vtdl::downloader::setup_save_to skipped [already_aborted].");
        return false;
    }
    if (save_folder_->is_chosen()) {
        qDebug("vtdl::downloader::setup_save_to skipped [already_chosen].");
        return true;
    }
    steps_.choosing_folder = true;
    schedule_refresh();
    QPointer<VtdlDownloader> self(this);
    const QString folder = save_folder_->choose();
    if (!self)
        return false;
    steps_.choosing_folder = false;
    schedule_refresh();
    if (close_->is_closing()) {
        qDebug("vtdl::downloader::setup_save_to skipped [closing].");
        return false;
    }
    if (folder.isEmpty()) {
        abort();
        qDebug("vtdl::downloader::setup_save_to skipped [choose_save_to_canceled].");
        return false;
    }
    if (!claim_record(folder)) {
        qDebug("vtdl::downloader::setup_save_to skipped [running_elsewhere].");
        return false;
    }
    save_folder_->show_line();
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
    if (steps_.aborted) {
        qDebug("vtdl::downloader::setup_to_download skipped [already_aborted].");
        return false;
    }
    if (!preferences_->choose_folder_before_listing && !setup_save_to()) {
        qDebug("vtdl::downloader::setup_to_download skipped [setup_save_to_canceled].");
        return false;
    }
    if (!file_system() || !steps_.connected) {
        emit _unrecoverableError();
        qDebug("vtdl::downloader::setup_to_download skipped [missing_connection].");
        return false;
    }
    teardown_dl();
    auto* op = new VtdlDownloadOperation(file_system(), queues_);
    op->set_destination(save_to());
    entry_model_->collectSources(op);
    op->set_record_path(record_path());
    connect_download_operation(op);
    // The previous download operation may still be leaving its queue.
    queues_->submit_download(op, "setup_to_download", [this](bool registered) {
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
    // The per-file progress goes to the entries through the router.
    progress_router_->follow(op);
    connect(op, &Op::fileSystemExceptionThrown, this, &Self::_onFileSystemExceptionThrown);
    connect(op, &Op::recordingPathNotified, this, &Self::_onDownloadRecordingPathNotified);
    connect(op, &Op::aborted, this, &Self::_onDownloadAborted);
    connect(op, &Op::disconnected, this, &Self::_onDownloadDisconnected);
    connect(op, &Op::completed, this, &Self::_onDownloadCompleted);
    connect(op, &Op::failed, this, &Self::_onDownloadFailed);
    connect(op, &Op::listed, this, &Self::_onDownloadListed);
    connect(op, &Op::overwriteConfirmationRequested, this, &Self::_onDownloadOverwriteConfirmationRequested);
    connect(op, &Op::fileConfirmationRequested, this, &Self::_onDownloadFileConfirmationRequested);
    connect(op, &Op::downloadPerformed, this, &Self::_onDownloaded);
}

// --- End notifications of the download operation ----------------------------

void VtdlDownloader::_onDownloadRecordingPathNotified(QString path, VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_recording_path_notified ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_recording_path_notified skipped [dlop_null].");
        return;
    }
    save_folder_->records().replace(path);
    qDebug("vtdl::downloader::on_dl_recording_path_notified done.");
}

void VtdlDownloader::_onDownloadCompleted(VtdlDownloadOperation*)
{
    qDebug("vtdl::downloader::on_dl_completed ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::on_dl_completed skipped [dlop_null].");
        return;
    }
    steps_.dl_state = DlState::Completed;
    steps_.completed = true;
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
    if (steps_.completed) {
        update_files_and_progress();
        desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::Completed, save_to()), isActiveWindow());
        VtqwMessageBox::information(this, tr("Confirmation"), tr("Download completed."), QMessageBox::Ok);
        setup_to_close();
    }
    qDebug("vtdl::downloader::on_downloaded done.");
}

bool VtdlDownloader::setup_to_close()
{
    qDebug("vtdl::downloader::setup_to_close ...");
    if (!file_system() || !steps_.connected) {
        qDebug("vtdl::downloader::setup_to_close skipped[not_connected]");
        return false;
    }
    auto* op = new VtdlCloseOperation(file_system(), queues_);
    connect(op, &VtdlCloseOperation::fileSystemExceptionThrown, this,
            &VtdlDownloader::_onFileSystemExceptionThrown);
    connect(op, &VtdlCloseOperation::closePerformed, this, &VtdlDownloader::_onClosed);
    // A speed change may still be leaving the queue: the gate waits for it.
    queues_->submit_session(op, "setup_to_close");
    qDebug("vtdl::downloader::setup_to_close done.");
    return true;
}

void VtdlDownloader::_onClosed(VtdlCloseOperation*)
{
    qDebug("vtdl::downloader::on_closed ...");
    close_->stop_deadline();
    teardown_connected();
    if (!steps_.completed && !steps_.aborted && steps_.dl_state != DlState::Suspended)
        steps_.failed = true;  // Re-start reconnects
    schedule_refresh();
    if (steps_.aborted)
        end_event_loop(0);
    qDebug("vtdl::downloader::on_closed done.");
}

void VtdlDownloader::abort()
{
    qDebug("vtdl::downloader::on_aborted ...");
    if (steps_.aborted) {
        qDebug("vtdl::downloader::on_aborted skipped [already_aborted].");
        return;
    }
    steps_.aborted = true;
    schedule_refresh();
    // A proxy still starting is not waited for.
    lifecycle_->cancel_creation();
    // The user has given up: a connect result arriving now must not put up
    // boxes of its own or abort a second time.
    if (connect_dialog_) {
        for (VtdlOpenOperation* op : queues_->open_operations())
            op->disconnect(connect_dialog_);
        connect_dialog_->disconnect(this);
        connect_dialog_->hide();
    }
    refresh_connection_indicator();
    teardown_interfaces();
    desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::Aborted, save_to()), isActiveWindow());
    QPointer<VtdlDownloader> self(this);
    // A refused second launch has told the user already.
    if (!steps_.refused)
        VtqwMessageBox::information(this, tr("Confirmation"), tr("Download aborted."), QMessageBox::Ok);
    if (!self)
        return;
    if (!steps_.connected || close_->is_closing() || !setup_to_close()) {
        end_event_loop(0);
    } else {
        // A proxy that no longer answers must not keep the program alive.
        close_->start_deadline([this] { end_event_loop(0); });
    }
    qDebug("vtdl::downloader::on_aborted done.");
}

void VtdlDownloader::_onFileSystemExceptionThrown(QString title, QString message, bool disconnected)
{
    qDebug("vtdl::downloader::on_file_system_exception_thrown (disconnected=%d) ...", disconnected ? 1 : 0);
    // The user has given up: an operation cut off by the close is no news.
    if (steps_.aborted) {
        qDebug("vtdl::downloader::on_file_system_exception_thrown skipped [aborted].");
        return;
    }
    steps_.resuming = false;
    // Only a lost connection is torn down here; any other error leaves the
    // connect dialog and the connection to the step that reported it.
    if (disconnected)
        teardown_connected();
    if (!steps_.listed && preferences_->choose_folder_before_listing)
        steps_.failed = true;
    schedule_refresh();
    QPointer<VtdlDownloader> self(this);
    VtqwMessageBox::warning(this, title, message, QMessageBox::Ok);
    if (!self || close_->is_closing() || steps_.aborted)
        return;
    if (steps_.listed)
        setup_on_dl_suspended(disconnected || !steps_.connected);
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
