// The teardown family: the download operation, the connection, the widgets,
// the queues, and at the end the record files.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "seqop/VtdlOpenOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlEntriesArea.h"
#include "window/VtdlQueueGate.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlSpeedSelector.h"
#include "window/VtdlStatusPanel.h"
#include "widgets/VtqwLabel.h"

#include <QComboBox>
#include <QToolButton>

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

QList<QPointer<VtdlSessionSequentialOperation>> VtdlDownloader::facade_users() const
{
    QList<QPointer<VtdlSessionSequentialOperation>> users;
    for (VtdlSessionSequentialOperation* op :
         findChildren<VtdlSessionSequentialOperation*>(QString(), Qt::FindDirectChildrenOnly))
        users.append(op);
    return users;
}

bool VtdlDownloader::connect_in_progress() const
{
    if (lifecycle_->is_creating())
        return true;
    for (const VtdlOpenOperation* op : findChildren<VtdlOpenOperation*>(QString(), Qt::FindDirectChildrenOnly))
        if (op->is_in_use())
            return true;
    return false;
}

// The facade is handed to the lifecycle, which deletes it once the
// operations still calling it have ended (stopping the proxy when they do
// not end in time); nothing here waits for either.
void VtdlDownloader::teardown_connected()
{
    qDebug("vtdl::downloader::teardown_connected ...");
    session_gate_->drop_pending();
    download_gate_->drop_pending();
    // A host-key question still open is answered "no", so that the proxy
    // client's dispatcher stops waiting for it.
    for (VtdlOpenOperation* op : findChildren<VtdlOpenOperation*>(QString(), Qt::FindDirectChildrenOnly))
        op->onKnownHostResponded(false);
    if (download_operation_ && file_system_)
        download_operation_->request_stop();
    save_folder_->close_overwrite_dialog();
    lifecycle_->cancel_creation();
    if (file_system_)
        lifecycle_->release(std::move(file_system_), facade_users(), std::exchange(parked_, {}));
    delete connect_dialog_;
    connected_ = false;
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
    status_label_->setVisible(false);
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
    if (then)
        teardown_waiters_.push_back(std::move(then));
    if (closing_) {
        check_teardown_finished();
        return;
    }
    qDebug("vtdl::downloader::teardown ...");
    closing_ = true;
    countdown_->stop();
    close_deadline_.stop();
    // The queues stop taking operations; one that is running is asked to
    // end at its next block, or ends when the proxy is stopped. Once the
    // facade has been handed over for release, the operation was asked
    // already and its facade may be gone.
    if (download_operation_ && file_system_)
        download_operation_->request_stop();
    download_queue_->stop();
    session_queue_->stop();
    teardown_connected();
    qDebug("vtdl::downloader::teardown_app ...");
    teardown_interfaces();
    check_teardown_finished();
}

void VtdlDownloader::check_teardown_finished()
{
    if (!closing_ || torn_down_)
        return;
    if (!download_queue_->has_finished() || !session_queue_->has_finished() || !lifecycle_->is_idle())
        return;
    // Every facade is gone: a proxy still running is one whose start was
    // given up, and it must not outlive the program.
    lifecycle_->kill_all();
    // The record files only now: the proxy writes them until it has ended.
    save_folder_->records().settle(completed_);
    desktop_->shutdown();
    torn_down_ = true;
    qDebug("vtdl::downloader::teardown_app done.");
    qDebug("vtdl::downloader::teardown done.");
    std::vector<std::function<void()>> waiters;
    waiters.swap(teardown_waiters_);
    for (auto& waiter : waiters)
        waiter();
}

// Nothing is left to wait with: the proxies go first, which ends every call
// still blocked on them, so that the joins below are short.
void VtdlDownloader::teardown_now()
{
    qDebug("vtdl::downloader::teardown_now ...");
    closing_ = true;
    countdown_->stop();
    if (download_operation_ && file_system_)
        download_operation_->request_stop();
    download_queue_->stop();
    session_queue_->stop();
    lifecycle_->kill_all();
    teardown_connected();
    teardown_interfaces();
    download_queue_.reset();
    session_queue_.reset();
    lifecycle_.reset();
    save_folder_->records().settle(completed_);
    desktop_->shutdown();
    torn_down_ = true;
    qDebug("vtdl::downloader::teardown_now done.");
}
