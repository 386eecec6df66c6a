// Suspend, resume and the auto-resume countdown.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "seqop/VtdlDownloadOperation.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"

#include <QToolButton>

void VtdlDownloader::set_transfer_buttons(bool suspend_enabled, bool resume_enabled)
{
    suspend_button_->setEnabled(suspend_enabled);
    resume_button_->setEnabled(resume_enabled);
}

void VtdlDownloader::set_started()
{
    if (dl_state_ == DlState::Started)
        return;
    dl_state_ = DlState::Started;
    set_transfer_buttons(true, false);
}

void VtdlDownloader::suspend()
{
    qDebug("vtdl::downloader::suspend ...");
    if (in_auto_resume_) {
        stop_auto_resume();
        qDebug("vtdl::downloader::suspend done [stop_auto_resume].");
        return;
    }
    if (!download_operation_) {
        qDebug("vtdl::downloader::suspend skipped [dlop_null].");
        return;
    }
    download_operation_->request_stop();
    suspend_requested_ = true;
    resuming_ = false;
    // Nothing more to suspend until the operation has ended.
    suspend_button_->setEnabled(false);
    qDebug("vtdl::downloader::suspend done.");
}

bool VtdlDownloader::resume()
{
    qDebug("vtdl::downloader::resume ...");
    if (!connected_) {
        // A connect is already under way (its dialog is open): starting a
        // second one would tear the first down.
        if (file_system_ || connect_dialog_) {
            qDebug("vtdl::downloader::resume skipped [connecting].");
            return false;
        }
        if (!setup_to_connect()) {
            qDebug("vtdl::downloader::resume skipped [setup_to_connect_failed].");
            return false;
        }
        resuming_ = true;
        stop_auto_resume();
        qDebug("vtdl::downloader::resume done [connecting...].");
        return true;
    }
    if (!listed_) {
        if (!setup_to_list()) {
            qDebug("vtdl::downloader::resume skipped [setup_to_lilst_failed].");
            return false;
        }
        resuming_ = true;
        stop_auto_resume();
        qDebug("vtdl::downloader::resume done [listing...].");
        return true;
    }
    if (dl_state_ != DlState::Suspended) {
        qDebug("vtdl::downloader::resume skipped [not_suspended].");
        return false;
    }
    if (!setup_to_download()) {
        qDebug("vtdl::downloader::resume skipped [setup_to_dl_failed].");
        return false;
    }
    suspend_requested_ = false;
    disk_full_ = false;
    resuming_ = true;
    stop_auto_resume();
    qDebug("vtdl::downloader::resume done.");
    return true;
}

void VtdlDownloader::set_suspended()
{
    switch (dl_state_) {
    case DlState::Idle:
        qDebug("vtdl::downloader::set_suspended skipped [init_unexpected].");
        return;
    case DlState::Completed:
        qDebug("vtdl::downloader::set_suspended skipped [already_finished].");
        return;
    case DlState::Started:
    case DlState::Transferring:
        dl_state_ = DlState::Suspended;
        set_transfer_buttons(false, true);
        desktop_->transfer_active(false);
        entry_model_->setSuspended(true);
        estimate_.pause();
        update_files_and_progress();
        qDebug("vtdl::downloader::set_suspended done.");
        return;
    case DlState::Suspended:
        qDebug("vtdl::downloader::set_suspended skipped [not_after_downloading].");
        return;
    }
}

void VtdlDownloader::setup_on_dl_suspended(bool disconnected)
{
    qDebug("vtdl::downloader::setup_on_dl_suspended ...");
    if (completed_ || dl_state_ == DlState::Completed) {
        qDebug("vtdl::downloader::setup_on_dl_suspended skipped [completed].");
        return;
    }
    // Only the first report of an end tells the desktop.
    const bool stopped_now = dl_state_ == DlState::Started || dl_state_ == DlState::Transferring;
    set_suspended();
    if (disk_full_) {
        if (stopped_now)
            desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::DiskFull, save_to_), isActiveWindow());
        VtqwMessageBox::warning(this, tr("Disk full"),
                                tr("The disk of the save folder is full. The files downloaded so far are kept.") +
                                    QStringLiteral("\n") +
                                    tr("Free some space, then press \"Re-start transfer\"."),
                                QMessageBox::Ok);
        qDebug("vtdl::downloader::setup_on_dl_suspended done [disk_full].");
        return;
    }
    if (!suspend_requested_ && !in_auto_resume_)
        start_auto_resume();
    if (stopped_now) {
        using Notice = vtdl::VtdlEndNotice;
        desktop_->ended(Notice(suspend_requested_ ? Notice::Suspended : Notice::Interrupted, save_to_, disconnected,
                               kAutoResumeSeconds),
                        isActiveWindow());
    }
    qDebug("vtdl::downloader::setup_on_dl_suspended done.");
}

void VtdlDownloader::start_auto_resume()
{
    qDebug("vtdl::downloader::start_auto_resume ...");
    in_auto_resume_ = true;
    suspend_button_->setEnabled(true);
    auto_resume_due_ = now().addSecs(kAutoResumeSeconds);
    status_label_->setText(tr("Run auto-resume after %1 seconds.").arg(kAutoResumeSeconds));
    status_label_->setVisible(true);
    auto_resume_timer_.start(kAutoResumeTickMs);
    qDebug("vtdl::downloader::start_auto_resume done.");
}

void VtdlDownloader::stop_auto_resume()
{
    qDebug("vtdl::downloader::stop_auto_resume ...");
    if (!resuming_ && in_auto_resume_)
        resume_button_->setEnabled(true);
    const bool was_counting = in_auto_resume_;
    in_auto_resume_ = false;
    auto_resume_timer_.stop();
    if (was_counting) {
        suspend_button_->setEnabled(false);
        status_label_->setVisible(false);
    }
    qDebug("vtdl::downloader::stop_auto_resume done.");
}

void VtdlDownloader::_onAutoResumeTimeout()
{
    if (!in_auto_resume_) {
        qDebug("vtdl::downloader::auto_resume_timeout skipped [not_in_auto_resume].");
        return;
    }
    const QDateTime current = now();
    if (auto_resume_due_ <= current) {
        if (resume())
            stop_auto_resume();
        qDebug("vtdl::downloader::on_auto_resume_timeout done.");
        return;
    }
    const qint64 seconds = (current.msecsTo(auto_resume_due_) + 999) / 1000;
    status_label_->setText(tr("Run auto-resume after %1 seconds.").arg(seconds));
    qDebug("vtdl::downloader::onauto_resume_timeout skipped [no_time_to_run_auto_resume].");
}
