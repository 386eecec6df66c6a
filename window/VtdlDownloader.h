// The main window, and the controller that drives one download from connect
// to close: it feeds the session operations to its two queues, asks for the
// save folder, turns the listing into download entries, routes the transfer's
// progress to them and keeps the window's widgets in step with its state.
//
// The definition is split by concern:
//   VtdlDownloader.cpp          construction, own signals, session handler
//   VtdlDownloaderLayout.cpp    menu bar, central area
//   VtdlDownloaderSteps.cpp     connect, list, save folder, download, close
//   VtdlDownloaderEnds.cpp      the operations' ends, abort, errors
//   VtdlDownloaderTeardown.cpp  close event, teardown family
//   VtdlDownloaderEntries.cpp   listing to entries
//   VtdlDownloaderRecords.cpp   the save folder's lock, the overwrite question
//   VtdlDownloaderResume.cpp    tool bar, commands: suspend, resume, Help
//   VtdlDownloaderSpeed.cpp     speed limit changes
//   VtdlDownloaderStatusBar.cpp what the status bar shows
//   VtdlDownloaderDialogs.cpp   about, diagnostic, protocol information
//   VtdlDownloaderState.cpp     the controller state and its controls
// and the parts it hands a concern to, each a class of its own:
//   VtdlDownloadSteps           the steps' fields, the state derived from them
//   VtdlConnectionLifecycle     creating and releasing the facade
//   VtdlSaveFolder              the folder chosen, its line, records, overwrites
//   VtdlClosing                 closing, torn down, the close question
//   VtdlOperationQueues         the two queues, their gates, their operations
//   VtdlProgressRouter          the transfer's progress into the entries
//   VtdlEntriesArea             the entries' table or list
//   VtdlSpeedSelector           the speed selector and the limit in force
//   VtdlStatusPanel             the status bar's counters and indicators
//   VtdlStateControls           what each state allows, the status line
//   VtdlAutoResumeCountdown     the countdown to a resume
//
// Nothing here blocks the user-interface thread: facades are created and
// released by VtdlConnectionLifecycle, operations wait for their queue in
// VtdlOperationQueues' gates, and the teardown ends by an event, not by a wait.
#pragma once

#include "fs/base/VtfsSessionHandler.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlCloseOperation.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlListedFile.h"
#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "seqop/VtdlOpenOperation.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlDownloadSteps.h"

#include <QDateTime>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QHBoxLayout;
class QToolBar;
class QToolButton;

namespace fs {
class VtfsZrpFileSystem;
}  // namespace fs

namespace vtdl {
class VtdlDesktopIntegration;
class VtdlSystemTrayIcon;
class VtdlPreferences;
class VtdlServerConfiguration;
}  // namespace vtdl

class VtdlConnectionLifecycle;
class VtdlProgressRouter;
class VtdlSpeedSelector;
class VtdlStatusPanel;
class VtdlStateControls;
class VtdlAutoResumeCountdown;
class VtdlEntriesArea;
class VtdlOperationQueues;
class VtdlSaveFolder;
class VtdlClosing;

class VtdlDownloader : public QMainWindow, private VtfsSessionHandler {
    Q_OBJECT

public:
    using DlState = VtdlDownloadSteps::DlState;
    // What the window shows and allows; derived from the steps' fields in
    // one place (VtdlDownloadSteps::derive) and applied to the controls from
    // there.
    using ControllerState = VtdlDownloadSteps::State;
    static const char* state_name(ControllerState state);

    static constexpr int kAutoResumeSeconds = 180;
    static constexpr int kAutoResumeTickMs = 1000;
    // How long a suspend waits for the download to stop before the
    // connection is given up.
    static constexpr int kSuspendDeadlineMs = 3000;
    // The failed files a summary names; the rest are counted.
    static constexpr int kFailedFilesListed = 10;
    // Below this many free bytes a failed write is taken for a full disk.
    static constexpr qint64 kDiskFullBytes = 1024 * 1024;

    // Where "now" comes from (the countdown, the elapsed time, the throughput
    // reset); tests replace it to run a countdown without waiting for it.
    using Clock = std::function<QDateTime()>;
    // How the controller ends the event loop; tests record the code instead.
    using ExitHandler = std::function<void(int)>;

    VtdlDownloader(const vtdl::VtdlPreferences* preferences, const vtdl::VtdlServerConfiguration* server,
                   QWidget* parent = nullptr);
    ~VtdlDownloader() override;

    void set_clock(Clock clock);
    void set_exit_handler(ExitHandler handler);
    // Ends the program as an accepted close does, without the close
    // question: for a termination request from outside (a signal).
    void close_without_asking();

    DlState dl_state() const { return steps_.dl_state; }
    bool is_connected() const { return steps_.connected; }
    bool is_listed() const { return steps_.listed; }
    bool is_completed() const { return steps_.completed; }
    bool is_aborted() const { return steps_.aborted; }
    bool is_in_auto_resume() const;
    // The state the controls show now (refreshed once per event-loop turn).
    ControllerState state() const;
    // The connection's teardown has ended: no facade, queue or proxy is left.
    bool is_torn_down() const;
    VtdlConnectionLifecycle* lifecycle() const { return lifecycle_.get(); }
    const QString& save_to() const;
    const QString& record_path() const;
    const QString& prev_record_path() const;
    const QString& speed_text() const;
    VtdlDownloadEntryModel* entry_model() const { return entry_model_; }
    fs::VtfsZrpFileSystem* file_system() const;
    vtdl::VtdlDesktopIntegration* desktop() const { return desktop_; }

signals:
    void connected();
    void listedConsumed();
    void nextFileEntry(VtdlListOperation* op);
    void fileEntryRequested(QString directory, VtdlListedFile* file);
    void progressesRendered();
    void speedLimitRequested(int64_t limit, QString limitAsFormatted);
    void tcpStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void romtStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void wsStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void mixedStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void _unrecoverableError();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void _onConnected();
    void _onAborted();
    void _onConnectFinished(VtdlOpenOperation* op);
    void _onListed(VtdlListOperation* op);
    void _onNextFileEntry(VtdlListOperation* op);
    void _onFileEntryRequested(QString directory, VtdlListedFile* file);
    void _onProgressesRendered();
    void _onDownloaded(VtdlDownloadOperation* op);
    void _onClosed(VtdlCloseOperation* op);
    void _onDownloadRecordingPathNotified(QString path, VtdlDownloadOperation* op);
    void _onDownloadAborted(VtdlDownloadOperation* op);
    void _onDownloadDisconnected(VtdlDownloadOperation* op);
    void _onDownloadFailed(VtdlDownloadOperation* op);
    void _onDownloadCompleted(VtdlDownloadOperation* op);
    void _onDownloadListed(qlonglong sizeAccepted, qlonglong transferSizeAccepted, VtdlDownloadOperation* op);
    void _onDownloadOverwriteConfirmationRequested(QString sourcePath, qlonglong sourceSize,
                                                   QDateTime sourceDateAndTime, QString targetPath,
                                                   qlonglong targetSize, QDateTime targetDateAndTime,
                                                   QString destinationPath, VtdlDownloadOperation* op);
    void _onDownloadFileConfirmationRequested(uint sourceIndex, QString sourcePath, bool sourceDir,
                                              qlonglong sourceSize, QDateTime sourceDateAndTime, bool targetFound,
                                              QString targetPath, bool targetDir, qlonglong targetSize,
                                              QDateTime targetDateAndTime, QString destinationPath, bool toRemote,
                                              VtdlDownloadOperation* op);
    void _onDownloadViewDoubleClicked(QModelIndex index);
    void _onFileSystemExceptionThrown(QString title, QString message, bool disconnected);
    void _onUnrecoverableError();
    void _onAutoResumeTimeout();
    void _onSpeedLimitComboBoxCurrentIndexChanged(int index);
    void _onSpeedLimitComboBoxCurrentTextChanged(QString text);
    void _onSpeedLimitApplyButtonPressed();
    void _onSpeedLimitRequested(int64_t limit, QString limitAsFormatted);
    void _onSpeedLimitModified(VtdlModifySpeedLimitOpeartion* operation);
    void _onTcpStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void _onRomtStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void _onWsStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void _onMixedStatNotified(QString dateAndTime, qulonglong tx, qulonglong rx);
    void _onThroughputIndicatorResetTimerTimeout();
    void _onFileInformationUpdated(QString fileName, bool finished);
    void _onProtocolInfoClicked();
    void _onMenuActionTriggered(QAction* action);

private:
    // Session handler, called on proxy-client threads: strings become signals
    // or stored texts, nothing else.
    void on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_stat_recording_path_notified(const std::u16string& path) override;
    void on_op_stat_recording_path_notified(const std::u16string& path) override;

    // Steps.
    bool setup_to_connect();
    bool setup_to_list();
    bool setup_save_to();
    bool setup_to_download();
    bool setup_to_close();
    void abort();
    void teardown();
    // Ends everything without waiting: `then` runs once the queues have
    // ended and the facades are released.
    void begin_teardown(std::function<void()> then);
    void check_teardown_finished();
    // The last resort of the destructor, which cannot wait for events.
    void teardown_now();
    void teardown_connected();
    void teardown_dl();
    void teardown_interfaces();
    // After the folder choice the lock and the record to continue from;
    // false when another window runs this download (refused, the window ends).
    bool claim_record(const QString& folder);
    void connect_own_signals();
    void on_facade_created();
    void on_facade_failed(int failure);
    void start_open_operation();
    bool proxy_starting() const;
    bool connect_in_progress() const;
    void end_visibly();
    void connect_download_operation(VtdlDownloadOperation* operation);
    // A file failed to be written: the disk may have no room left.
    void check_disk_after_failure(quint16 reason);
    void end_download_suspended(const char* step, bool disconnected);
    void end_event_loop(int code);
    // Closing now would cut a download short: one that moves data, or one
    // that has stopped before completing and waits to go on.
    bool download_running() const;
    void close_for_good();
    QDateTime now() const;

    // Listing to entries and progress routing.
    void add_file_entry(const QString& directory, VtdlListedFile* file);

    // Suspend and resume.
    QToolBar* create_tool_bar();
    QToolButton* create_tool_button(const QString& icon, const QString& tooltip, const QString& command);
    void suspend();
    void give_up_unanswered_suspend(VtdlDownloadOperation* op);
    bool resume();
    void setup_on_dl_suspended(bool disconnected = false);
    void set_suspended();
    void set_started();
    void start_auto_resume();
    void stop_auto_resume();
    // Why a stopped download waits for the user instead of counting down;
    // false when nothing stands in the way.
    // tell_desktop: the first report of this stop, which the desktop hears of.
    bool explain_stop_for_user(bool tell_desktop);
    // The files of this pass that failed, named with their reasons.
    void report_failed_files();

    // Controller state and controls.
    ControllerState derive_state() const;
    void create_state_controls();
    void schedule_refresh();

    // Speed limit.
    // The selector's row: its icon, the selector, the unit and "Change".
    QHBoxLayout* create_speed_selector();
    void change_speed_limit_on_op_entered();

    // Status bar (VtdlStatusPanel).
    void create_status_bar();
    // Shows the totals and hands them back to a caller that needs them too.
    VtdlDownloadEntryModel::Totals update_files_and_progress();
    void refresh_connection_indicator();
    void update_throughput(double rate, const QString& text);
    QString transport_name() const;
    QString security_description() const;

    // The auxiliary dialogs of the Help menu and the status bar.
    void open_about();
    // Parented to `parent`, the window when none is given.
    void open_diagnostic(QWidget* parent = nullptr);
    void open_protocol_info();

    // Layout.
    void setup_ui();
    void create_menu_bar();
    void create_central();
    QHBoxLayout* create_top_row();

    const vtdl::VtdlPreferences* preferences_;
    const vtdl::VtdlServerConfiguration* server_;
    Clock clock_;
    ExitHandler exit_handler_;

    // What the steps have left, the controller state's source.
    VtdlDownloadSteps steps_;
    VtdlClosing* close_ = nullptr;
    VtdlSaveFolder* save_folder_ = nullptr;
    QString stat_recording_path_;
    QString op_stat_recording_path_;
    VtdlSpeedSelector* speed_selector_ = nullptr;

    // The facade in use is the lifecycle's (file_system()).
    std::unique_ptr<VtdlConnectionLifecycle> lifecycle_;
    QPointer<VtdlConnectDialog> connect_dialog_;
    QPointer<VtdlDownloadOperation> download_operation_;
    // The operations' queues, and the operations as its children.
    VtdlOperationQueues* queues_ = nullptr;
    VtdlDownloadEntryModel* entry_model_ = nullptr;
    VtdlProgressRouter* progress_router_ = nullptr;
    vtdl::VtdlDesktopIntegration* desktop_ = nullptr;

    VtdlStatusPanel* status_panel_ = nullptr;
    VtdlStateControls* state_controls_ = nullptr;
    VtdlAutoResumeCountdown* countdown_ = nullptr;
    VtdlEntriesArea* entries_area_ = nullptr;
};
