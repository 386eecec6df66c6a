// Construction, the window's own signals, and the session handler.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlSystemTrayIcon.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "window/VtdlAutoResumeCountdown.h"
#include "window/VtdlClosing.h"
#include "window/VtdlConnectionLifecycle.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlOperationQueues.h"
#include "window/VtdlSaveFolder.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStateControls.h"
#include "widgets/VtqwMessageBox.h"

#include <QCoreApplication>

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
    // The failure travels as an int because the header only forward-declares the lifecycle class,
    // and a nested enum of an incomplete class cannot be named there.
    connect(lifecycle_.get(), &VtdlConnectionLifecycle::creationFailed, this,
            [this](VtdlConnectionLifecycle::Failure failure) { on_facade_failed(int(failure)); });
    // The teardown needs both the facades released and the queues ended. Either may come last, so
    // both signals lead to the same check.
    connect(lifecycle_.get(), &VtdlConnectionLifecycle::idle, this, &VtdlDownloader::check_teardown_finished);
    connect(queues_, &VtdlOperationQueues::finished, this, &VtdlDownloader::check_teardown_finished);
    close_ = new VtdlClosing(this);
    save_folder_ = new VtdlSaveFolder(this);
    entry_model_ = new VtdlDownloadEntryModel(this);
    // Without preferences the full path stays off.
    entry_model_->setShowFullPath(preferences_ && preferences_->show_remote_path);
    progress_router_ = new VtdlProgressRouter(entry_model_, this);
    connect(progress_router_, &VtdlProgressRouter::dataFlowing, this, [this] {
        // desktop_ is created further down. The lambda reads it when the signal arrives, and no
        // transfer can begin before the first connect, which waits for the event loop.
        desktop_->transfer_active(true);
        // Only Started moves on to Transferring. Data that still arrives after a suspend therefore
        // leaves the state at Suspended.
        if (steps_.dl_state == DlState::Started) {
            steps_.dl_state = DlState::Transferring;
            schedule_refresh();
        }
    });
    // The proxy reports a skipped file as refused: the entry tells the
    // user's choice instead.
    connect(save_folder_, &VtdlSaveFolder::skipChosen, this, [this](const QString& name, bool to_all) {
        // Once the window is closing, a skip is no longer noted in the entries.
        if (!close_->is_closing())
            progress_router_->note_skipped(name, to_all);
    });
    connect(progress_router_, &VtdlProgressRouter::fileFailed, this,
            [this](const QString&, quint16 reason) { check_disk_after_failure(reason); });
    setup_ui();
    // Set to 180 seconds with a tick every 1000 ms. The time is read through now() at each call,
    // so a clock given later to set_clock() drives the countdown too.
    countdown_ = new VtdlAutoResumeCountdown(kAutoResumeSeconds, kAutoResumeTickMs, [this] { return now(); }, this);
    connect(countdown_, &VtdlAutoResumeCountdown::ticked, this, &VtdlDownloader::_onAutoResumeTimeout);
    // Queued, so that the handler runs from the event loop after the code that hit the error has
    // returned, not in the middle of it.
    connect(this, &VtdlDownloader::_unrecoverableError, this, &VtdlDownloader::_onUnrecoverableError,
            Qt::QueuedConnection);
    connect_own_signals();
    desktop_ = new vtdl::VtdlDesktopIntegration(this);
    // There may be no tray icon, so each use of instance() checks for null.
    if (vtdl::VtdlSystemTrayIcon* tray = vtdl::VtdlSystemTrayIcon::instance())
        tray->set_downloader(this);
    // Started after the connections above, so that no signal from the queues is missed.
    queues_->start();
    // The first connect runs from the event loop, once the caller has shown
    // (or deliberately not shown) the window.
    QTimer::singleShot(0, this, [this] { setup_to_connect(); });
}

VtdlDownloader::~VtdlDownloader()
{
    qDebug("vtdl::downloader::~downloader ...");
    // Covers a window deleted without a finished teardown. It has to happen in this body:
    // lifecycle_ is destroyed right after it with the other members, and the window's child
    // objects go later still, in the QObject destructor.
    if (!close_->is_torn_down())
        teardown_now();
    qDebug("vtdl::downloader::~downloader done.");
}

void VtdlDownloader::set_clock(Clock clock)
{
    // Takes effect at the next now(), which calls the clock without a check, so it must not be
    // empty.
    clock_ = std::move(clock);
}

void VtdlDownloader::set_exit_handler(ExitHandler handler)
{
    // The constructor only posts the first connect, so a handler set right after construction is
    // in place before that step runs.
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
    // The four stat signals are emitted on proxy-client threads. The default connection type
    // compares the emitting thread with the window's and queues the call, so these slots run on
    // the UI thread.
    connect(this, &VtdlDownloader::tcpStatNotified, this, &VtdlDownloader::_onTcpStatNotified);
    connect(this, &VtdlDownloader::romtStatNotified, this, &VtdlDownloader::_onRomtStatNotified);
    connect(this, &VtdlDownloader::wsStatNotified, this, &VtdlDownloader::_onWsStatNotified);
    connect(this, &VtdlDownloader::mixedStatNotified, this, &VtdlDownloader::_onMixedStatNotified);
    connect(this, &VtdlDownloader::speedLimitRequested, this, &VtdlDownloader::_onSpeedLimitRequested);
    // Queued explicitly although no thread change requires it: each entry is handled in a call of
    // its own from the event loop, so emitting from within the slot does not nest.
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
    // A hide while minimized leaves the stored size alone; the tray icon is told in either case.
    if (!isMinimized())
        vtdl::VtdlPreferences::store_window_size(size());
    if (vtdl::VtdlSystemTrayIcon* tray = vtdl::VtdlSystemTrayIcon::instance())
        tray->_onDownloaderHidden();
}

// --- Session handler (proxy-client threads) ---------------------------------

void VtdlDownloader::on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    // The conversion makes a QString with its own data, so the queued signal does not depend on
    // the caller's string once this returns. The three handlers below work the same way.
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

// The paths are read by the protocol information dialog on the UI thread:
// they are set there too (a queued call is dropped if the window is gone).
void VtdlDownloader::on_stat_recording_path_notified(const std::u16string& path)
{
    // The capture converts the path here, on the calling thread; the lambda then holds its own
    // copy, and the reference is not used after the return. Only the assignment runs on the UI
    // thread, so the member needs no lock.
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdU16String(path)] { stat_recording_path_ = text; }, Qt::QueuedConnection);
}

void VtdlDownloader::on_op_stat_recording_path_notified(const std::u16string& path)
{
    // Same hand-over as above, into the field for the second path. Calls queued from one thread
    // run in the order they were posted, so the latest path wins.
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdU16String(path)] { op_stat_recording_path_ = text; },
        Qt::QueuedConnection);
}
