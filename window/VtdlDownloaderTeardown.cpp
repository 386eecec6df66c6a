// The close event and the teardown family: the download operation, the
// connection, the widgets, the queues, and at the end the record files.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "seqop/VtdlOpenOperation.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlEntriesArea.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlSpeedSelector.h"
#include "window/VtdlStateControls.h"
#include "window/VtdlStatusPanel.h"
#include "widgets/VtqwLabel.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QToolButton>

fs::VtfsZrpFileSystem* VtdlDownloader::file_system() const
{
    // Gone with the lifecycle in the last-resort teardown.
    return lifecycle_ ? lifecycle_->in_use() : nullptr;
}

bool VtdlDownloader::is_torn_down() const
{
    return close_->is_torn_down();
}

void VtdlDownloader::end_event_loop(int code)
{
    qDebug("vtdl::downloader::end_event_loop (%d).", code);
    // The loop ends once nothing is left running: no proxy outlives it.
    begin_teardown([this, code] { exit_handler_(code); });
}

// Every close, from the title bar or from the tray's Exit, ends the program
// the same way: a download still under way is only given up when the user
// says so; then the window goes at once, the teardown follows without
// blocking, and the event loop ends when nothing is left running.
void VtdlDownloader::closeEvent(QCloseEvent* event)
{
    qDebug("vtdl::downloader::close_event (spontaneous=%d) ...", event->spontaneous() ? 1 : 0);
    if (close_->is_torn_down()) {
        event->accept();
        qDebug("vtdl::downloader::close_event done.");
        return;
    }
    event->ignore();
    if (close_->raise_question()) {
        qDebug("vtdl::downloader::close_event skipped [already_asking].");
        return;
    }
    if (download_running() && isVisible()) {
        close_->ask([this] { close_for_good(); });
        qDebug("vtdl::downloader::close_event done [asking].");
        return;
    }
    close_for_good();
    qDebug("vtdl::downloader::close_event done [teardown].");
}

bool VtdlDownloader::download_running() const
{
    if (steps_.completed || steps_.aborted || close_->is_closing())
        return false;
    return steps_.in_transfer() || steps_.dl_state == DlState::Suspended;
}

void VtdlDownloader::close_for_good()
{
    hide();
    // Boxes and dialogs still open (the folder dialog, a question) end
    // unanswered, so that the steps waiting on them unwind.
    for (QDialog* dialog : findChildren<QDialog*>())
        if (dialog->isVisible())
            dialog->reject();
    begin_teardown([this] { exit_handler_(0); });
}

void VtdlDownloader::close_without_asking()
{
    qDebug("vtdl::downloader::close_without_asking (torn_down=%d).", close_->is_torn_down() ? 1 : 0);
    if (!close_->is_torn_down())
        close_for_good();
}

void VtdlDownloader::teardown_dl()
{
    qDebug("vtdl::downloader::teardown_dl ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::teardown_dl skipped [null_dlop].");
        return;
    }
    save_folder_->close_overwrite_dialog();
    // Its end has been taken: the operation leaves its queue on its own
    // thread, and the next one waits for that in the queue's gate.
    download_operation_->onFinished();
    download_operation_ = nullptr;
    qDebug("vtdl::downloader::teardown_dl done.");
}

bool VtdlDownloader::proxy_starting() const
{
    // After the last-resort teardown nothing is being created any more.
    return lifecycle_ && lifecycle_->is_creating();
}

bool VtdlDownloader::connect_in_progress() const
{
    return proxy_starting() || queues_->open_in_use();
}

// The facade is handed to the lifecycle, which deletes it once the
// operations still calling it have ended (stopping the proxy when they do
// not end in time); nothing here waits for either.
void VtdlDownloader::teardown_connected()
{
    qDebug("vtdl::downloader::teardown_connected ...");
    queues_->drop_pending();
    // A host-key question still open is answered "no", so that the proxy
    // client's dispatcher stops waiting for it.
    for (VtdlOpenOperation* op : queues_->open_operations())
        op->onKnownHostResponded(false);
    if (download_operation_ && file_system())
        download_operation_->request_stop();
    save_folder_->close_overwrite_dialog();
    lifecycle_->cancel_creation();
    if (file_system())
        lifecycle_->release_in_use(queues_->facade_users(), queues_->take_parked());
    delete connect_dialog_;
    steps_.connected = false;
    speed_selector_->connection_lost();
    update_throughput(0, QString());
    refresh_connection_indicator();
    schedule_refresh();
    qDebug("vtdl::downloader::teardown_connected done.");
}

void VtdlDownloader::teardown_interfaces()
{
    qDebug("vtdl::downloader::teardown_interfaces ...");
    entries_area_->hide_entries();
    save_folder_->hide_line();
    state_controls_->hide_status_line();
    status_panel_->clear_totals();
    schedule_refresh();
    qDebug("vtdl::downloader::teardown_interfaces done.");
}

void VtdlDownloader::teardown()
{
    begin_teardown({});
}

void VtdlDownloader::begin_teardown(std::function<void()> then)
{
    if (!close_->begin(std::move(then))) {
        check_teardown_finished();
        return;
    }
    qDebug("vtdl::downloader::teardown ...");
    countdown_->stop();
    // The queues stop taking operations; one that is running is asked to
    // end at its next block, or ends when the proxy is stopped. Once the
    // facade has been handed over for release, the operation was asked
    // already and its facade may be gone.
    if (download_operation_ && file_system())
        download_operation_->request_stop();
    queues_->stop();
    teardown_connected();
    qDebug("vtdl::downloader::teardown_app ...");
    teardown_interfaces();
    check_teardown_finished();
}

void VtdlDownloader::check_teardown_finished()
{
    if (!close_->is_closing() || close_->is_torn_down())
        return;
    if (!queues_->has_finished() || !lifecycle_->is_idle())
        return;
    // Every facade is gone: a proxy still running is one whose start was
    // given up, and it must not outlive the program.
    lifecycle_->kill_all();
    // The record files only now: the proxy writes them until it has ended.
    save_folder_->records().settle(steps_.completed);
    desktop_->shutdown();
    qDebug("vtdl::downloader::teardown_app done.");
    qDebug("vtdl::downloader::teardown done.");
    close_->finish(true);
}

// Nothing is left to wait with: the proxies go first, which ends every call
// still blocked on them, so that the joins below are short.
void VtdlDownloader::teardown_now()
{
    qDebug("vtdl::downloader::teardown_now ...");
    close_->begin({});
    countdown_->stop();
    if (download_operation_ && file_system())
        download_operation_->request_stop();
    queues_->stop();
    lifecycle_->kill_all();
    teardown_connected();
    teardown_interfaces();
    queues_->destroy();
    lifecycle_.reset();
    save_folder_->records().settle(steps_.completed);
    desktop_->shutdown();
    close_->finish(false);
    qDebug("vtdl::downloader::teardown_now done.");
}
