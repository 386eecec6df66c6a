// How the steps end: the download operation's end notifications, the close
// operation's, an abort, the errors the operations report, and the window
// left on screen after any of them.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlPreferences.h"
#include "seqop/VtdlCloseOperation.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlOpenOperation.h"
#include "widgets/VtqwMessageBox.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlStatusPanel.h"

#include <QPointer>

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

void VtdlDownloader::_onAborted()
{
    abort();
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

// After a failure the window stays on screen, with Re-start where that can
// help, so that the program never runs on unseen.
void VtdlDownloader::end_visibly()
{
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
}
