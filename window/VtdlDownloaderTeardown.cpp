// The teardown family: the download operation, the connection, the widgets,
// the queues, and the record files of interrupted transfers.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryWidget.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "widgets/VtqwLabel.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QToolButton>

// The facade must not be deleted while an operation still calls it on a
// worker thread. Operations end by themselves once their transfer or
// request has ended; one that does not within the bound keeps the facade.
bool VtdlDownloader::wait_for_operations()
{
    constexpr int kStepMs = 16;
    constexpr int kBoundMs = 3000;
    for (int waited = 0;; waited += kStepMs) {
        bool busy = false;
        for (const VtdlSessionSequentialOperation* op :
             findChildren<VtdlSessionSequentialOperation*>(QString(), Qt::FindDirectChildrenOnly))
            busy = busy || op->is_in_use();
        if (!busy)
            return true;
        if (waited >= kBoundMs)
            return false;
        QThread::msleep(kStepMs);
    }
}

void VtdlDownloader::teardown_dl()
{
    qDebug("vtdl::downloader::teardown_dl ...");
    if (!download_operation_) {
        qDebug("vtdl::downloader::teardown_dl skipped [null_dlop].");
        return;
    }
    // Its end has been taken: the operation need not wait out its own poll
    // for this confirmation, and the next one finds the queue free.
    download_operation_->onFinished();
    download_operation_->wait_for_finished();
    download_operation_->wait_for_released();
    download_operation_ = nullptr;
    qDebug("vtdl::downloader::teardown_dl done.");
}

void VtdlDownloader::teardown_connected()
{
    qDebug("vtdl::downloader::teardown_connected ...");
    if (file_system_) {
        ++connection_generation_;
        if (!wait_for_operations()) {
            qDebug("vtdl::downloader::teardown_connected facade kept [operation_running].");
            (void)file_system_.release();
        }
    }
    file_system_.reset();
    delete connect_dialog_;
    connected_ = false;
    speed_sent_on_connection_ = false;
    update_throughput(0, QString());
    refresh_connection_indicator();
    qDebug("vtdl::downloader::teardown_connected done.");
}

void VtdlDownloader::teardown_interfaces()
{
    qDebug("vtdl::downloader::teardown_interfaces ...");
    for (VtdlDownloadEntryWidget* widget : std::as_const(entry_widgets_))
        widget->setVisible(false);
    folder_icon_label_->setVisible(false);
    saving_to_label_->setVisible(false);
    save_to_link_label_->setVisible(false);
    status_label_->setVisible(false);
    set_transfer_buttons(false, false);
    speed_combo_->setEnabled(false);
    totals_timer_.stop();
    files_label_->setText(tr("Files -- / --"));
    data_label_->setText(tr("Data --B / --B"));
    estimate_label_->clear();
    qDebug("vtdl::downloader::teardown_interfaces done.");
}

void VtdlDownloader::teardown()
{
    qDebug("vtdl::downloader::teardown ...");
    auto_resume_timer_.stop();
    in_auto_resume_ = false;
    // The queues stop first, so that no operation is left calling the facade
    // when it is deleted; a running transfer is asked to end at its next block.
    if (download_operation_)
        download_operation_->request_stop();
    download_queue_->stop();
    session_queue_->stop();
    download_queue_->join();
    session_queue_->join();
    teardown_connected();
    qDebug("vtdl::downloader::teardown_app ...");
    teardown_interfaces();
    cleanup_prev_record_file();
    cleanup_record_file();
    desktop_->shutdown();
    qDebug("vtdl::downloader::teardown_app done.");
    qDebug("vtdl::downloader::teardown done.");
}

namespace {

void remove_record_file(const char* name, const char* empty_reason, QString& path)
{
    if (path.isEmpty()) {
        qDebug("vtdl::downloader::%s skipped [%s].", name, empty_reason);
        return;
    }
    const bool existed = QFileInfo::exists(path);
    const bool removed = QFile::remove(path);
    qDebug("vtdl::downloader::%s performed (path=%s removed=%d exists=%d).", name, qUtf8Printable(path),
           removed ? 1 : 0, existed ? 1 : 0);
    path.clear();
}

}  // namespace

void VtdlDownloader::cleanup_prev_record_file()
{
    remove_record_file("cleanup_prev_record_file", "prev_record_path_empty", prev_record_path_);
}

void VtdlDownloader::cleanup_record_file()
{
    remove_record_file("cleanup_record_file", "record_path_empty", record_path_);
}
