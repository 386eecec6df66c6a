// The tool bar's commands and the menu's: suspend, resume and the
// auto-resume countdown, and the Help menu's.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwMessageBox.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStateControls.h"
#include "window/VtdlStatusPanel.h"

#include <QAction>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QDir>
#include <QFileInfo>

QToolButton* VtdlDownloader::create_tool_button(const QString& icon, const QString& tooltip, const QString& command)
{
    auto* action = new QAction(QIcon(icon), tooltip, this);
    action->setToolTip(tooltip);
    action->setData(command);
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    button->setAccessibleName(tooltip);
    connect(button, &QToolButton::triggered, this, &VtdlDownloader::_onMenuActionTriggered);
    return button;
}

// Suspend and Re-start; VtdlStateControls enables them as the state allows.
QToolBar* VtdlDownloader::create_tool_bar()
{
    auto* tool_bar = new QToolBar(this);
    tool_bar->setMovable(false);
    tool_bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool_bar->setIconSize(QSize(16, 16));
    tool_bar->addSeparator();
    QToolButton* suspend = create_tool_button(QStringLiteral(":icons/SuspendTransfer.svg"), tr("Suspend transfer"),
                                              QStringLiteral("control::suspend"));
    suspend->setObjectName(QStringLiteral("suspendButton"));
    QToolButton* resume = create_tool_button(QStringLiteral(":icons/ResumeTransfer.svg"), tr("Re-start transfer"),
                                             QStringLiteral("control::resume"));
    resume->setObjectName(QStringLiteral("resumeButton"));
    tool_bar->addWidget(suspend);
    tool_bar->addWidget(resume);
    state_controls_->control_commands(suspend, resume);
    return tool_bar;
}

void VtdlDownloader::_onMenuActionTriggered(QAction* action)
{
    if (!action)
        return;
    const QString text = action->text();
    qDebug("vtdl::downloader::on_menu_action_triggered (%s) ...", qUtf8Printable(text));
    if (text == tr("About...")) {
        open_about();
    } else if (text == tr("Application Diagnostic")) {
        open_diagnostic();
    } else {
        const QString command = action->data().toString();
        if (command == QLatin1String("control::suspend"))
            suspend();
        else if (command == QLatin1String("control::resume"))
            resume();
    }
    qDebug("vtdl::downloader::on_menu_action_triggered done.");
}

void VtdlDownloader::set_started()
{
    steps_.dl_state = DlState::Started;
    schedule_refresh();
}

void VtdlDownloader::suspend()
{
    VtdlScopedLog log("vtdl::downloader::suspend");
    if (countdown_->is_running()) {
        stop_auto_resume();
        log.end("done [stop_auto_resume].");
        return;
    }
    if (!download_operation_) {
        log.skipped("dlop_null");
        return;
    }
    download_operation_->request_stop();
    steps_.suspend_requested = true;
    steps_.resuming = false;
    // A proxy that never answers the stop (stopped, hung) would leave the
    // window waiting with its controls off.
    QTimer::singleShot(kSuspendDeadlineMs, download_operation_.data(),
                       [this, op = download_operation_.data()] { give_up_unanswered_suspend(op); });
    schedule_refresh();
}

// The connection is given up as if it were lost: the download is suspended
// at once and Re-start connects again, continuing from the record.
void VtdlDownloader::give_up_unanswered_suspend(VtdlDownloadOperation* op)
{
    if (op != download_operation_ || !steps_.suspend_requested || !steps_.in_transfer())
        return;
    qDebug("vtdl::downloader::suspend gives up [no_answer].");
    // Whatever it reports when its proxy is stopped is no news to the user.
    progress_router_->unfollow();
    teardown_connected();
    setup_on_dl_suspended(true);
    teardown_dl();
}

bool VtdlDownloader::resume()
{
    VtdlScopedLog log("vtdl::downloader::resume");
    if (close_->is_closing()) {
        log.skipped("closing");
        return false;
    }
    if (!steps_.connected) {
        // A connect is already under way: starting a second one would tear
        // the first down.
        if (connect_in_progress()) {
            log.skipped("connecting");
            return false;
        }
        // What a failed connect left behind (its dialog, a facade that never
        // connected) goes before the new attempt.
        if (file_system() || connect_dialog_)
            teardown_connected();
        if (!setup_to_connect()) {
            log.skipped("setup_to_connect_failed");
            return false;
        }
        steps_.resuming = true;
        stop_auto_resume();
        log.end("done [connecting...].");
        return true;
    }
    if (!steps_.listed) {
        if (!setup_to_list()) {
            log.skipped("setup_to_lilst_failed");
            return false;
        }
        steps_.resuming = true;
        stop_auto_resume();
        log.end("done [listing...].");
        return true;
    }
    if (steps_.dl_state != DlState::Suspended) {
        log.skipped("not_suspended");
        return false;
    }
    if (!setup_to_download()) {
        log.skipped("setup_to_dl_failed");
        return false;
    }
    steps_.suspend_requested = false;
    steps_.disk_full = false;
    steps_.resuming = true;
    stop_auto_resume();
    return true;
}

void VtdlDownloader::set_suspended()
{
    switch (steps_.dl_state) {
    case DlState::Idle:
        qDebug("vtdl::downloader::set_suspended skipped [init_unexpected].");
        return;
    case DlState::Completed:
        qDebug("vtdl::downloader::set_suspended skipped [already_finished].");
        return;
    case DlState::Started:
    case DlState::Transferring:
        steps_.dl_state = DlState::Suspended;
        schedule_refresh();
        desktop_->transfer_active(false);
        entry_model_->setSuspended(true);
        status_panel_->pause_estimate();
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
    VtdlScopedLog log("vtdl::downloader::setup_on_dl_suspended");
    if (steps_.completed || steps_.dl_state == DlState::Completed) {
        log.skipped("completed");
        return;
    }
    // Only the first report of an end tells the desktop.
    const bool stopped_now = steps_.in_transfer();
    set_suspended();
    if (!steps_.suspend_requested && explain_stop_for_user(stopped_now)) {
        log.end("done [needs_user].");
        return;
    }
    // Only a lost connection is worth trying again by itself: a file that
    // failed on its own (it exists, no permission, a name not allowed) would
    // fail again on every pass.
    const bool count_down = !steps_.suspend_requested && disconnected;
    // The loss of the connection may be reported after the end it caused:
    // the desktop, told of a plain stop then, now hears of the countdown.
    const bool countdown_now = count_down && !countdown_->is_running();
    if (countdown_now)
        start_auto_resume();
    if (stopped_now || countdown_now) {
        using Notice = vtdl::VtdlEndNotice;
        desktop_->ended(Notice(count_down ? Notice::Interrupted : Notice::Suspended, save_to(), disconnected,
                               kAutoResumeSeconds),
                        isActiveWindow());
        if (stopped_now && !steps_.suspend_requested && !disconnected)
            report_failed_files();
    }
}

void VtdlDownloader::report_failed_files()
{
    const QList<QPair<QString, quint16>>& failed = progress_router_->failed_files();
    if (failed.isEmpty())
        return;
    const auto count = int(failed.size());
    QStringList lines;
    lines << tr("%n file(s) could not be downloaded.", "", count) << QString();
    for (const auto& [name, reason] : failed.first(qMin(count, kFailedFilesListed)))
        lines << name + QStringLiteral(": ") + VtdlFileProgressModel::reasonLine(reason);
    if (count > kFailedFilesListed)
        lines << tr("%n more failed file(s)", "", count - kFailedFilesListed);
    lines << QString() << tr("Fix the cause, then press \"Re-start transfer\".");
    VtqwMessageBox::warning(this, tr("Download incomplete"), lines.join(QLatin1Char('\n')), QMessageBox::Ok);
}

// A download that stopped because of the save folder would only stop again
// if resumed by itself: the user is told what to fix and resumes.
bool VtdlDownloader::explain_stop_for_user(bool tell_desktop)
{
    const QFileInfo folder(save_to());
    QString title;
    QString text;
    if (!save_to().isEmpty() && (!folder.isDir() || !folder.isWritable())) {
        title = tr("Save folder unusable");
        text = tr("The folder \"%1\" cannot be written to or no longer exists. The files downloaded so far are kept.")
                   .arg(QDir::toNativeSeparators(save_to())) +
               QStringLiteral("\n") + tr("Make the folder available again, then press \"Re-start transfer\".");
    } else if (steps_.disk_full) {
        if (tell_desktop)
            desktop_->ended(vtdl::VtdlEndNotice(vtdl::VtdlEndNotice::DiskFull, save_to()), isActiveWindow());
        title = tr("Disk full");
        text = tr("The disk of the save folder is full. The files downloaded so far are kept.") +
               QStringLiteral("\n") + tr("Free some space, then press \"Re-start transfer\".");
    } else {
        return false;
    }
    VtqwMessageBox::warning(this, title, text, QMessageBox::Ok);
    return true;
}

bool VtdlDownloader::is_in_auto_resume() const
{
    return countdown_->is_running();
}

void VtdlDownloader::start_auto_resume()
{
    VtdlScopedLog log("vtdl::downloader::start_auto_resume");
    countdown_->start();
    schedule_refresh();
}

void VtdlDownloader::stop_auto_resume()
{
    VtdlScopedLog log("vtdl::downloader::stop_auto_resume");
    countdown_->stop();
    schedule_refresh();
}

void VtdlDownloader::_onAutoResumeTimeout()
{
    if (!countdown_->is_running()) {
        qDebug("vtdl::downloader::auto_resume_timeout skipped [not_in_auto_resume].");
        return;
    }
    if (countdown_->is_due()) {
        if (resume())
            stop_auto_resume();
        qDebug("vtdl::downloader::on_auto_resume_timeout done.");
        return;
    }
    schedule_refresh();
    qDebug("vtdl::downloader::onauto_resume_timeout skipped [no_time_to_run_auto_resume].");
}
