// The steps: connect, list, save folder, download, close. What the
// operations report at their end is in VtdlDownloaderEnds.cpp.
#include "window/VtdlDownloader.h"

#include "app/VtdlInstallation.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "app/VtfsSessionConfigurationPropertiesLoaderImpl.h"
#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlCloseOperation.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlOpenOperation.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStateControls.h"
#include "window/VtdlStatusPanel.h"

#include <QFile>
#include <QPointer>

// Carries a download through its steps: connect, list, choose the save folder, download and close.
// The list, download and close steps check their preconditions, wire a new operation and hand it
// to a queue, so true means submitted, not finished. The connection is created off this thread and
// comes back through on_facade_created or on_facade_failed; the open operation follows, and
// _onConnectFinished then picks the listing or, after a reconnect, the download. The steps share
// steps_, the connect dialog and the file system, and setup_to_connect refuses to start while any
// of an earlier connection is left.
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
    // is_creating() covers the time when a creation is under way but file_system() is not yet set.
    // resume() calls teardown_connected() on leftovers of a failed attempt before it comes here,
    // because this check would otherwise end in the unrecoverable error.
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
    // derive_state() asks the dialog whether it is showing the host key question, so the state has
    // to be derived again whenever that changes.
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
    // The function runs off this thread, so it captures its own copy of the proxy path and two
    // plain pointers, and reads no member of the window. The outcome arrives later in
    // on_facade_created or on_facade_failed.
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
    // The created connection has to be taken into use first: start_open_operation hands
    // file_system() to the new operation. The check above also guarantees the dialog that the
    // operation's signals are connected to.
    lifecycle_->use_created();
    start_open_operation();
    schedule_refresh();
    qDebug("vtdl::downloader::setup_to_connect created done.");
}

// The dialog goes in every case, even when the window is closing or the attempt was aborted; only
// then does the early return keep the failure from being shown. A file system failure is reported
// with a message, the other two kinds go straight to end_visibly().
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

// Connects the open operation to the dialog, which shows its stages and receives its questions
// about host key, user name and passphrase. It needs both file_system() and connect_dialog_ to be
// set. All connections are made before the operation is submitted, so that no signal of a running
// operation is missed.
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
    // Registration may fail after this method has returned, so the failure is reported from the
    // callback instead of through a return value.
    queues_->submit_session(op, "setup_to_connect", [this](bool registered) {
        if (!registered) {
            emit _unrecoverableError();
            qDebug("vtdl::downloader::setup_to_connect open_op_reg failed.");
        }
    });
}

// Only records the connection. The next step is left to _onConnectFinished, which reads the flag
// set here and takes a false one to mean that the attempt was aborted.
void VtdlDownloader::_onConnected()
{
    VtdlScopedLog log("vtdl::downloader::on_connected");
    steps_.connected = true;
    refresh_connection_indicator();
    schedule_refresh();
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
    // The listing survives a lost connection. On a first connect listed is false and setup_to_list
    // follows; on a reconnect with listed true, the download starts again without another listing
    // or a press of Re-start.
    if (steps_.listed) {
        if (connect_dialog_)
            connect_dialog_->accept();
        setup_to_download();
        return;
    }
    // When the folder is chosen first, the dialog is closed before setup_to_list asks for it.
    // Otherwise it stays open and setup_to_list adds the listing line to it.
    if (preferences_->choose_folder_before_listing && connect_dialog_)
        connect_dialog_->accept();
    if (!setup_to_list()) {
        log.end("done [setup_to_list_failed].");
        return;
    }
}

// --- After connecting ----------------------------------------------------------

bool VtdlDownloader::setup_to_list()
{
    qDebug("vtdl::downloader::setup_to_list ...");
    if (steps_.aborted) {
        qDebug("vtdl::downloader::setup_to_list skipped [already_aborted].");
        return false;
    }
    // The folder question comes before the connection check on purpose: the connection may go
    // while the user is choosing, and the check below then sees its present state.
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
    // The operation is confirmed by listedConsumed and not at once as the open operation is, so it
    // is told only when the window has finished with the listing.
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
    // A folder is asked for once. A resumed or reconnected download passes through here again and
    // goes on with the folder already chosen.
    if (save_folder_->is_chosen()) {
        qDebug("vtdl::downloader::setup_save_to skipped [already_chosen].");
        return true;
    }
    steps_.choosing_folder = true;
    schedule_refresh();
    QPointer<VtdlDownloader> self(this);
    const QString folder = save_folder_->choose();
    // The window may be destroyed while the user chooses, so no member may be touched after this
    // point if it is gone. For the same reason setup_to_list and setup_to_download only log and
    // return when they get false.
    if (!self)
        return false;
    steps_.choosing_folder = false;
    schedule_refresh();
    // Closing is checked before the empty folder, so that a choice cut short by closing the window
    // is not taken for a cancel and does not call abort().
    if (close_->is_closing()) {
        qDebug("vtdl::downloader::setup_save_to skipped [closing].");
        return false;
    }
    if (folder.isEmpty()) {
        abort();
        qDebug("vtdl::downloader::setup_save_to skipped [choose_save_to_canceled].");
        return false;
    }
    // An empty folder has been ruled out by now, so the record is claimed only for a real choice.
    // Without the claim the step fails before the folder line is shown.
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

// Starts the first download and every later one, whether from resume() or after a reconnect. True
// means that the operation was submitted; a failed registration is reported later by the callback
// as an unrecoverable error.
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
    // The previous operation is torn down only after all checks have passed, so a refused start
    // leaves it as it was.
    teardown_dl();
    auto* op = new VtdlDownloadOperation(file_system(), queues_);
    op->set_destination(save_to());
    entry_model_->collectSources(op);
    op->set_record_path(record_path());
    op->set_kept_journal(save_folder_->records().kept_journal_path());
    // Destination, sources, record and signals are all in place before the submission, because the
    // operation may start as soon as the queue has it.
    connect_download_operation(op);
    // The previous download operation may still be leaving its queue.
    queues_->submit_download(op, "setup_to_download", [this](bool registered) {
        if (!registered) {
            emit _unrecoverableError();
            qDebug("vtdl::downloader::setup_to_connect dl_op_reg failed.");
        }
    });
    // suspend() sends its stop request to this operation, and give_up_unanswered_suspend()
    // compares against it, so a deadline set for an earlier operation does nothing to the new one.
    download_operation_ = op;
    // A suspend asked of an earlier operation is over: after a reconnect the
    // download starts here without passing resume(), which clears it too.
    steps_.suspend_requested = false;
    // Undoes what set_suspended() did to the entries when the previous download stopped.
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
    // The router outlives the single download while the operation is new each time. Without
    // UniqueConnection, a third download would run each of these slots three times for one signal;
    // the connections made from op itself need no such guard.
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

// False means that there is no session to close: nothing is submitted, no error is raised, and
// _onClosed will not be called on account of this request.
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
