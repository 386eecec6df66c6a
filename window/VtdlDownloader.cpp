// Construction, the close event, the menu, and the connect step.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlSystemTrayIcon.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "app/VtfsSessionConfigurationPropertiesLoaderImpl.h"
#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlOpenOperation.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStateControls.h"
#include "widgets/VtqwMessageBox.h"

#include <QCoreApplication>
#include <QFile>

VtdlDownloader::VtdlDownloader(const vtdl::VtdlPreferences* preferences, const vtdl::VtdlServerConfiguration* server,
                               QWidget* parent)
    : QMainWindow(parent),
      preferences_(preferences),
      server_(server),
      clock_([] { return QDateTime::currentDateTime(); }),
      exit_handler_([](int code) { QCoreApplication::exit(code); }),
      lifecycle_(std::make_unique<VtdlConnectionLifecycle>()),
      queues_(new VtdlOperationQueues(this))
{
    VtdlScopedLog log("vtdl::downloader::downloader");
    connect(queues_, &VtdlOperationQueues::parked, lifecycle_.get(), &VtdlConnectionLifecycle::users_changed);
    connect(lifecycle_.get(), &VtdlConnectionLifecycle::created, this, &VtdlDownloader::on_facade_created);
    connect(lifecycle_.get(), &VtdlConnectionLifecycle::creationFailed, this,
            [this](VtdlConnectionLifecycle::Failure failure) { on_facade_failed(int(failure)); });
    connect(lifecycle_.get(), &VtdlConnectionLifecycle::idle, this, &VtdlDownloader::check_teardown_finished);
    connect(queues_, &VtdlOperationQueues::finished, this, &VtdlDownloader::check_teardown_finished);
    close_ = new VtdlClosing(this);
    save_folder_ = new VtdlSaveFolder(this);
    entry_model_ = new VtdlDownloadEntryModel(this);
    entry_model_->setShowFullPath(preferences_ && preferences_->show_remote_path);
    progress_router_ = new VtdlProgressRouter(entry_model_, this);
    connect(progress_router_, &VtdlProgressRouter::dataFlowing, this, [this] {
        desktop_->transfer_active(true);
        if (steps_.dl_state == DlState::Started) {
            steps_.dl_state = DlState::Transferring;
            schedule_refresh();
        }
    });
    // The proxy reports a skipped file as refused: the entry tells the
    // user's choice instead.
    connect(save_folder_, &VtdlSaveFolder::skipChosen, this, [this](const QString& name, bool to_all) {
        if (!close_->is_closing())
            progress_router_->note_skipped(name, to_all);
    });
    connect(progress_router_, &VtdlProgressRouter::fileFailed, this,
            [this](const QString&, quint16 reason) { check_disk_after_failure(reason); });
    setup_ui();
    countdown_ = new VtdlAutoResumeCountdown(kAutoResumeSeconds, kAutoResumeTickMs, [this] { return now(); }, this);
    connect(countdown_, &VtdlAutoResumeCountdown::ticked, this, &VtdlDownloader::_onAutoResumeTimeout);
    connect(this, &VtdlDownloader::_unrecoverableError, this, &VtdlDownloader::_onUnrecoverableError,
            Qt::QueuedConnection);
    connect_own_signals();
    desktop_ = new vtdl::VtdlDesktopIntegration(this);
    if (vtdl::VtdlSystemTrayIcon* tray = vtdl::VtdlSystemTrayIcon::instance())
        tray->set_downloader(this);
    queues_->start();
    // The first connect runs from the event loop, once the caller has shown
    // (or deliberately not shown) the window.
    QTimer::singleShot(0, this, [this] { setup_to_connect(); });
}

VtdlDownloader::~VtdlDownloader()
{
    qDebug("vtdl::downloader::~downloader ...");
    if (!close_->is_torn_down())
        teardown_now();
    qDebug("vtdl::downloader::~downloader done.");
}

void VtdlDownloader::set_clock(Clock clock)
{
    clock_ = std::move(clock);
}

void VtdlDownloader::set_exit_handler(ExitHandler handler)
{
    exit_handler_ = std::move(handler);
}

QDateTime VtdlDownloader::now() const
{
    return clock_();
}

// Made once per window, so that a reconnect or a second listing never
// handles one of these signals twice.
void VtdlDownloader::connect_own_signals()
{
    connect(this, &VtdlDownloader::tcpStatNotified, this, &VtdlDownloader::_onTcpStatNotified);
    connect(this, &VtdlDownloader::romtStatNotified, this, &VtdlDownloader::_onRomtStatNotified);
    connect(this, &VtdlDownloader::wsStatNotified, this, &VtdlDownloader::_onWsStatNotified);
    connect(this, &VtdlDownloader::mixedStatNotified, this, &VtdlDownloader::_onMixedStatNotified);
    connect(this, &VtdlDownloader::speedLimitRequested, this, &VtdlDownloader::_onSpeedLimitRequested);
    connect(this, &VtdlDownloader::nextFileEntry, this, &VtdlDownloader::_onNextFileEntry, Qt::QueuedConnection);
    connect(this, &VtdlDownloader::progressesRendered, this, &VtdlDownloader::_onProgressesRendered);
}

// The tray icon follows whether the window is on screen.
void VtdlDownloader::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (vtdl::VtdlSystemTrayIcon* tray = vtdl::VtdlSystemTrayIcon::instance())
        tray->_onDownloaderShown();
}

void VtdlDownloader::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    if (!isMinimized())
        vtdl::VtdlPreferences::store_window_size(size());
    if (vtdl::VtdlSystemTrayIcon* tray = vtdl::VtdlSystemTrayIcon::instance())
        tray->_onDownloaderHidden();
}

// --- Session handler (proxy-client threads) ---------------------------------

void VtdlDownloader::on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    emit tcpStatNotified(QString::fromStdU16String(date_time), tx, rx);
}

void VtdlDownloader::on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    emit romtStatNotified(QString::fromStdU16String(date_time), tx, rx);
}

void VtdlDownloader::on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    emit wsStatNotified(QString::fromStdU16String(date_time), tx, rx);
}

void VtdlDownloader::on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    emit mixedStatNotified(QString::fromStdU16String(date_time), tx, rx);
}

void VtdlDownloader::on_stat_recording_path_notified(const std::u16string& path)
{
    stat_recording_path_ = QString::fromStdU16String(path);
}

void VtdlDownloader::on_op_stat_recording_path_notified(const std::u16string& path)
{
    op_stat_recording_path_ = QString::fromStdU16String(path);
}

// --- Connect -------------------------------------------------------------------

bool VtdlDownloader::setup_to_connect()
{
    VtdlScopedLog log("vtdl::downloader::setup_to_connect");
    if (steps_.aborted) {
        log.skipped("already_aborted");
        return false;
    }
    if (!server_) {
        emit _unrecoverableError();
        log.skipped("serv_conf_null");
        return false;
    }
    if (file_system() || connect_dialog_ || steps_.connected || lifecycle_->is_creating()) {
        emit _unrecoverableError();
        log.skipped("already_connected");
        return false;
    }

    // The previous ones stay (children of the window) while a facade that
    // was made with them may still be on its way out.
    auto* settings = new VtfsSessionConfigurationPropertiesLoaderImpl(preferences_, server_, this);
    auto* configuration = new fs::VtfsZrpSessionConfiguration(this);
    QString password;
    QFile key_file;
    configuration->just_connect(*settings, server_->host, QString(), password, key_file);

    // The dialog is on screen at once, with Cancel, while the proxy starts.
    steps_.failed = false;
    connect_dialog_ = new VtdlConnectDialog(this);
    connect(connect_dialog_, &VtdlConnectDialog::connected, this, &VtdlDownloader::_onConnected);
    connect(connect_dialog_, &VtdlConnectDialog::canceled, this, &VtdlDownloader::_onAborted);
    connect(connect_dialog_, &VtdlConnectDialog::aborted, this, &VtdlDownloader::_onAborted);
    connect(connect_dialog_, &VtdlConnectDialog::hostKeyQuestionChanged, state_controls_,
            &VtdlStateControls::schedule_refresh);
    connect(connect_dialog_, &VtdlConnectDialog::diagnosticRequested, this,
            [this] { open_diagnostic(connect_dialog_); });
    connect_dialog_->add_starting_line();
    connect_dialog_->open();

    // Starting the proxy and waiting for its pipe take as long as the proxy
    // makes them: off this thread. The configuration is not touched here
    // until the creation has reported back.
    const std::u16string proxy = vtdl::VtdlInstallation::proxy_path().toStdU16String();
    VtfsSessionHandler* handler = this;
    lifecycle_->create([proxy, configuration, handler](const VtdlConnectionLifecycle::Start& start) {
        return fs::VtfsZrpFileSystem::create(proxy, u"VormelTessalyDownloader", u"Tessaly_Downloader",
                                             configuration, handler, start);
    });
    schedule_refresh();
    return true;
}

void VtdlDownloader::on_facade_created()
{
    qDebug("vtdl::downloader::setup_to_connect created ...");
    if (steps_.aborted || close_->is_closing() || !connect_dialog_ || file_system()) {
        // Nobody waits for this connection any more.
        lifecycle_->release(lifecycle_->take_created(), {});
        qDebug("vtdl::downloader::setup_to_connect created skipped [not_wanted].");
        return;
    }
    lifecycle_->use_created();
    start_open_operation();
    schedule_refresh();
    qDebug("vtdl::downloader::setup_to_connect created done.");
}

void VtdlDownloader::on_facade_failed(int failure)
{
    delete connect_dialog_;
    schedule_refresh();
    if (steps_.aborted || close_->is_closing())
        return;
    switch (VtdlConnectionLifecycle::Failure(failure)) {
    case VtdlConnectionLifecycle::Failure::FileSystem:
        _onFileSystemExceptionThrown(tr("Connect Error"), tr("Creating connect module failed."), false);
        qDebug("vtdl::downloader::setup_to_connect vtfs exception.");
        break;
    case VtdlConnectionLifecycle::Failure::Standard:
        qDebug("vtdl::downloader::setup_to_connect std exception.");
        end_visibly();
        break;
    case VtdlConnectionLifecycle::Failure::Other:
        qDebug("vtdl::downloader::setup_to_connect exception.");
        end_visibly();
        break;
    }
}

void VtdlDownloader::start_open_operation()
{
    auto* op = new VtdlOpenOperation(file_system(), preferences_->ignore_known_host, queues_);
    connect(op, &VtdlOpenOperation::hostnameResolving, connect_dialog_, &VtdlConnectDialog::onHostnameResolving);
    connect(op, &VtdlOpenOperation::connecting, connect_dialog_, &VtdlConnectDialog::onConnecting);
    connect(op, &VtdlOpenOperation::connectionNegotiated, connect_dialog_,
            &VtdlConnectDialog::onConnectionNegotiated);
    connect(op, &VtdlOpenOperation::knownHostFingerprintReported, connect_dialog_,
            &VtdlConnectDialog::setKnownFingerprint);
    connect(op, &VtdlOpenOperation::knownHostRequested, connect_dialog_, &VtdlConnectDialog::onKnownHostRequested);
    connect(op, &VtdlOpenOperation::authenticating, connect_dialog_, &VtdlConnectDialog::onAuthenticating);
    connect(op, &VtdlOpenOperation::usernameRequested, connect_dialog_, &VtdlConnectDialog::onUsernameRequested);
    connect(op, &VtdlOpenOperation::passphraseRequested, connect_dialog_,
            &VtdlConnectDialog::onPassphraseRequested);
    connect(op, &VtdlOpenOperation::authenticationNegotiated, connect_dialog_,
            &VtdlConnectDialog::onAuthenticationNegotiated);
    connect(op, &VtdlOpenOperation::sessionNegotiated, connect_dialog_, &VtdlConnectDialog::onSessionNegotiated);
    connect(op, &VtdlOpenOperation::finished, connect_dialog_, &VtdlConnectDialog::onFinished);
    connect(op, &VtdlOpenOperation::fileSystemExceptionThrown, this, &VtdlDownloader::_onFileSystemExceptionThrown);
    connect(op, &VtdlOpenOperation::openPerformed, this, &VtdlDownloader::_onConnectFinished);
    connect(connect_dialog_, &VtdlConnectDialog::knownHostResponded, op, &VtdlOpenOperation::onKnownHostResponded);
    // Received by the controls themselves: an operation may go with the
    // window's children, when nothing of the window is left to refresh.
    connect(op, &QObject::destroyed, state_controls_, &VtdlStateControls::schedule_refresh);
    queues_->submit_session(op, "setup_to_connect", [this](bool registered) {
        if (!registered) {
            emit _unrecoverableError();
            qDebug("vtdl::downloader::setup_to_connect open_op_reg failed.");
        }
    });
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

void VtdlDownloader::_onConnected()
{
    VtdlScopedLog log("vtdl::downloader::on_connected");
    steps_.connected = true;
    refresh_connection_indicator();
    schedule_refresh();
}

void VtdlDownloader::_onAborted()
{
    abort();
}

void VtdlDownloader::_onConnectFinished(VtdlOpenOperation* op)
{
    VtdlScopedLog log("vtdl::downloader::on_connect_finished");
    refresh_connection_indicator();
    // The result has been taken: the operation leaves its queue now, on its
    // own thread; nothing here waits for that.
    op->onConfirmed();
    schedule_refresh();
    if (!steps_.connected) {
        log.end("done [aborted].");
        return;
    }
    if (steps_.listed) {
        if (connect_dialog_)
            connect_dialog_->accept();
        setup_to_download();
        return;
    }
    if (preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->accept();
    if (!setup_to_list()) {
        log.end("done [setup_to_list_failed].");
        return;
    }
}
