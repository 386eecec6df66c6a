/*
 * Drives the real window through one download in this process and writes the outcome as key=value
 * lines to the result file. The run sets the environment, builds the application and window, then
 * starts the event loop, in which an observer polls for the folder dialog and message boxes,
 * answers them, and stamps the first time each event happens. Signals of the open and download
 * operations are stamped on the thread that emits them, so the marks sit behind a mutex. Success
 * means the completion box appeared, the connection closed and a settling wait passed. Marks and
 * figures are written after the window is deleted, so that its teardown is included.
 */
#include "window_run.h"

#include "bench_data.h"

#include "app/VtdlApplicationLog.h"
#include "app/VtdlLaunchUrl.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "platform/platform.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlOpenOperation.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlDownloader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace benchwin {

namespace {

// Compared with a box's whole text, so a box with any other wording ends the run as a failure.
const QString kCompleted = QStringLiteral("Download completed.");

// User plus system time. With RUSAGE_CHILDREN the kernel counts only children that have ended and
// been waited for, so a proxy still running adds nothing.
double cpu_seconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    auto s = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
    return s(ru.ru_utime) + s(ru.ru_stime);
}

// A high-water mark in KiB on Linux that never falls, so a later reading is at least as large as
// an earlier one. The bench converts it to decimal megabytes: 204800 KiB is 209.7 MB.
long peak_rss_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// The peak resident memory (VmHWM) of the proxy this process started, or -1
// when none runs: the children of every thread are looked at, since the
// proxy is started from whichever thread opens the connection.
long proxy_peak_rss_kib() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (long pid = 0; children >> pid;) {
            const std::string proc = "/proc/" + std::to_string(pid);
            std::error_code link_ec;
            // A process that ended meanwhile, or whose link cannot be read, gives an empty path
            // here and is passed over like any other name.
            if (std::filesystem::read_symlink(proc + "/exe", link_ec).filename() != "zrp-terminal-proxy") continue;
            std::ifstream status(proc + "/status");
            // The line reads like "VmHWM:   5120 kB"; substr(6) drops the label, and stol skips
            // the blanks and stops before the unit, giving 5120.
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        }
    }
    return -1;
}

// As the program's start-up does: info and above to the log file.
void configure_logging() {
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    category->setEnabled(QtDebugMsg, false);
    category->setEnabled(QtInfoMsg, true);
    category->setEnabled(QtWarningMsg, true);
    category->setEnabled(QtCriticalMsg, true);
    vtdl::VtdlApplicationLog::open(vtdl::VtdlApplicationLog::default_directory());
}

// The session name is percent-encoded because a "&" or "=" in it would otherwise split the query.
std::string launch_url(const WindowRunArgs& args) {
    QString query = QStringLiteral("url=tcp%3A%2F%2Flocalhost%3A874&speed=Unlimited&sessionId=") +
                    QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(args.session)));
    if (args.table_style) query += QStringLiteral("&progressStyle=table");
    return (QStringLiteral("vormel-tessaly-downloader://launch/?") + query).toStdString();
}

// The marks of one run, the ticks of the event-loop probe and what the
// boxes said.
class Observer : public QObject {
public:
    // The window must already have its entry model, and both the window and args must outlive the
    // event loop, since only a pointer and a reference are kept. Nothing connected here runs until
    // the loop starts.
    Observer(VtdlDownloader* window, const WindowRunArgs& args) : window_(window), args_(args) {
        // Polling works because a modal dialog runs a nested event loop in which timers go on
        // firing. An answer comes up to about 5 ms after the dialog shows, and that wait is part
        // of the measured times.
        answer_timer_.setInterval(5);
        connect(&answer_timer_, &QTimer::timeout, this, &Observer::answer_modal);
        answer_timer_.start();

        // A 10 ms timer: the gaps between its ticks beyond 10 ms are the
        // time the event loop was busy elsewhere.
        probe_.setTimerType(Qt::PreciseTimer);
        probe_.setInterval(10);
        connect(&probe_, &QTimer::timeout, this, [this] {
            const std::int64_t t = now_ns();
            // The first tick has no predecessor and so gives no gap. An idle loop records about 10
            // ms per tick; a 60 ms gap means about 50 ms of stall, the 10 being taken off by the
            // bench, not here.
            if (last_tick_ > 0) gaps_.emplace_back(t, t - last_tick_);
            last_tick_ = t;
        });
        probe_.start();

        VtdlDownloadEntryModel* model = window->entry_model();
        connect(model, &QAbstractItemModel::rowsInserted, this, [this, model](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                watch_entry(model->entryAt(row));
        });
        // The connect dialog is made on the window's first event-loop turn,
        // which comes before this one.
        QTimer::singleShot(0, this, [this] {
            auto* dialog = window_->findChild<VtdlConnectDialog*>();
            if (!dialog) {
                fail("no connect dialog");
                return;
            }
            connect(dialog, &VtdlConnectDialog::connected, this, [this] { mark("connected"); });
            mark("connect_started");
            watch_open(window_->findChild<VtdlOpenOperation*>());
        });
        // The bench passes run_child 60 s more than this limit, so a run that hangs with a live
        // event loop still ends here first and writes its marks.
        QTimer::singleShot(args.timeout_s * 1000, this, [this] { fail("timed out"); });
    }

    // Also called on worker threads, by the direct connections that time
    // the operations' own signals.
    void mark(const std::string& key) {
        std::lock_guard lock(marks_lock_);
        // The first time stands, so a repeated signal cannot move a mark.
        if (!marks_.count(key)) marks_[key] = now_ns();
    }

    bool marked(const std::string& key) {
        std::lock_guard lock(marks_lock_);
        return marks_.count(key) != 0;
    }

    // Keeps the first reason, since later ones are often its consequences, and ends the loop with
    // a code that makes the run fail.
    void fail(const std::string& why) {
        if (failure_.empty()) failure_ = why;
        QCoreApplication::exit(1);
    }

    // Call it once the event loop has ended: the lock covers the marks, while the figures and gaps
    // belong to the window's thread and are read without one.
    void write(std::ostream& out) {
        std::lock_guard lock(marks_lock_);
        for (const auto& [key, value] : marks_) out << key << "=" << value << "\n";
        for (const auto& [key, value] : figures_) out << key << "=" << value << "\n";
        struct Phase {
            const char* name;
            const char* from;
            const char* to;
            bool within;  // only gaps that end inside the phase
        };
        // A gap overlapping a phase counts for it: a stall that ends just
        // after the closing mark still happened inside the phase. The
        // transfer counts only what ended before the operation's completed
        // signal, which the window handles after it.
        const Phase phases[] = {{"connect", "main", "connected", false},
                                {"listing", "chosen", "first_byte", false},
                                {"download", "first_byte", "completed", false},
                                {"transfer", "first_byte", "dl_completed_signal", true}};
        for (const Phase& phase : phases) {
            auto from = marks_.find(phase.from);
            auto to = marks_.find(phase.to);
            // A run that failed early lacks marks, and its unfinished phases get no line rather
            // than a zero.
            if (from == marks_.end() || to == marks_.end()) continue;
            std::int64_t longest = 0;
            for (const auto& [t, gap] : gaps_) {
                // Each gap is stored by its end, so t - gap is its start. With the closing mark at
                // 1000 ms, a 60 ms gap ending at 1040 began at 980: it counts for the download,
                // but would not count for the transfer if that closed at 1000 too.
                const bool counts = phase.within ? t > from->second && t <= to->second
                                                 : t > from->second && t - gap < to->second;
                if (counts) longest = std::max(longest, gap);
            }
            out << "gap_" << phase.name << "_ns=" << longest << "\n";
        }
        if (!failure_.empty()) out << "failure=" << failure_ << "\n";
    }

    std::map<std::string, std::int64_t> marks_;
    std::map<std::string, std::string> figures_;

private:
    void watch_entry(VtdlDownloadEntry* entry) {
        if (!entry) return;
        connect(entry, &VtdlDownloadEntry::dataTransferred, this, [this](qint64 bytes) {
            // Every entry is watched, but only the first positive byte count passes, so the
            // download operation is looked up and connected once. It is looked up here because by
            // now the transfer is under way.
            if (bytes <= 0 || marked("first_byte")) return;
            mark("first_byte");
            watch_download(window_->findChild<VtdlDownloadOperation*>());
        });
    }

    // When the worker emits, not when the window gets to it.
    void watch_open(VtdlOpenOperation* op) {
        // Without an operation its marks are simply absent; the run goes on.
        if (!op) return;
        connect(op, &VtdlOpenOperation::hostnameResolving, this, [this] { mark("open_resolving"); },
                Qt::DirectConnection);
        connect(op, &VtdlOpenOperation::finished, this, [this] { mark("open_finished"); }, Qt::DirectConnection);
        connect(op, &VtdlOpenOperation::openPerformed, this, [this] { mark("open_performed"); },
                Qt::DirectConnection);
    }

    void watch_download(VtdlDownloadOperation* op) {
        if (!op) return;
        connect(op, &VtdlDownloadOperation::completed, this, [this] { mark("dl_completed_signal"); },
                Qt::DirectConnection);
        connect(op, &VtdlDownloadOperation::downloadPerformed, this, [this] { mark("dl_performed_signal"); },
                Qt::DirectConnection);
    }

    void answer_modal() {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog not yet visible is left for a later tick.
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible())
            choose_folder(dialog);
        else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible())
            answer_box(box);
    }

    void choose_folder(QFileDialog* dialog) {
        const QString folder = QString::fromStdString(args_.destination);
        dialog->setDirectory(folder);
        // With the name field empty, the dialog's current folder is itself the choice; a leftover
        // name would be taken as the selection.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
        // Marked before accepting, so that whatever the window does in response falls inside the
        // measured time.
        mark("chosen");
        // accept() is protected in QFileDialog but public in QDialog; the virtual call still
        // reaches the override.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Choose button does
    }

    void answer_box(QMessageBox* box) {
        const QString text = box->text();
        if (text == kCompleted && !marked("completed")) {
            // Stamped before the figures are gathered, so reading /proc and formatting do not
            // count as download time.
            mark("completed");
            figures_["cpu_at_completed_s"] = std::to_string(cpu_seconds(RUSAGE_SELF));
            figures_["peak_rss_at_completed_kib"] = std::to_string(peak_rss_kib());
            // Read while the box is still open: once it is accepted the window closes the
            // connection, and the proxy's status may be gone.
            figures_["proxy_peak_rss_kib"] = std::to_string(proxy_peak_rss_kib());
            const auto totals = window_->entry_model()->totals();
            figures_["files_done"] = std::to_string(totals.files_done);
            figures_["files_known"] = std::to_string(totals.files_known);
            figures_["bytes_done"] = std::to_string(totals.bytes_done);
            figures_["entries"] = std::to_string(window_->entry_model()->rowCount());
            figures_["save_to"] = window_->save_to().toStdString();
            figures_["status_bar"] = status_bar_text().toStdString();
            box->accept();
            wait_for_close(0);
            return;
        }
        // simplified() folds line breaks into spaces, which keeps the failure on one line of the
        // result file.
        if (text != kCompleted && failure_.empty())
            failure_ = ("box: " + box->windowTitle() + ": " + text).simplified().toStdString();
        box->accept();
        // The window gets 500 ms of event loop after the box closes before the run ends. A second
        // completion box is only accepted and changes nothing.
        if (text != kCompleted) QTimer::singleShot(500, this, [this] { QCoreApplication::exit(1); });
    }

    // The status bar's texts as the user reads them, left to right.
    QString status_bar_text() const {
        QStringList texts;
        for (const QLabel* label : window_->statusBar()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
        return texts.join(QStringLiteral(" | "));
    }

    // After "Download completed." the window closes the connection; the run
    // ends once it has (or after 10 s, which is then reported).
    void wait_for_close(int waited_ms) {
        // Polls every 10 ms through fresh timers instead of blocking, since the window needs the
        // event loop to close the connection.
        if (!window_->is_connected()) {
            mark("closed");
            // What the window shows once it has settled after the close.
            QTimer::singleShot(1600, this, [this] {
                const auto totals = window_->entry_model()->totals();
                figures_["bytes_done_end"] = std::to_string(totals.bytes_done);
                figures_["bytes_total_end"] = std::to_string(totals.bytes_total);
                figures_["status_bar_end"] = status_bar_text().toStdString();
                QCoreApplication::exit(0);
            });
            return;
        }
        if (waited_ms >= 10000) {
            fail("connection not closed 10 s after completion");
            return;
        }
        QTimer::singleShot(10, this, [this, waited_ms] { wait_for_close(waited_ms + 10); });
    }

    VtdlDownloader* window_;
    const WindowRunArgs& args_;
    QTimer answer_timer_;
    QTimer probe_;
    std::int64_t last_tick_ = 0;
    // Each pair holds the time of the tick that ended the gap, then the gap's length, both in
    // nanoseconds.
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps_;
    std::string failure_;
    std::mutex marks_lock_;
};

}  // namespace

int run_window(const WindowRunArgs& args) {
    const std::int64_t t_main = now_ns();
    // The platform is chosen when QApplication is constructed, so this has to come first. A value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZRP_SERVER_ROOT", QByteArray::fromStdString(args.server_root));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(args.data_home));
    platform::set_install_dir_constant(VTDL_BENCH_STAGING_DIR);

    // QApplication keeps references to argc and argv for its whole life, so they and the strings
    // behind them are static.
    static std::string program = "VormelTessalyDownloader";
    static std::string url = launch_url(args);
    static char* argv[] = {program.data(), url.data(), nullptr};
    static int argc = 2;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromStdString(program));
    configure_logging();

    vtdl::VtdlLaunchUrl launch;
    if (!launch.load(argc, argv)) {
        std::ofstream(args.result_file) << "failure=launch URL refused\n";
        return 1;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const std::int64_t t_app = now_ns();

    // -2 stands for "the exit handler was not called".
    int exit_code = -2;
    std::string exit_failure;
    // The window gets plain pointers into launch, which must therefore outlive it; the window is
    // deleted below, before launch goes out of scope.
    auto* window = new VtdlDownloader(launch.preferences.get(), launch.server.get(), nullptr);
    window->set_exit_handler([&exit_code](int code) {
        exit_code = code;
        QCoreApplication::exit(2);
    });
    if (!launch.preferences->show_window_after_folder_chosen) window->show();

    const std::int64_t t_window = now_ns();

    Observer observer(window, args);
    // Set directly, without the lock: the worker-thread connections are made only once the loop
    // runs.
    observer.marks_["main"] = t_main;
    observer.marks_["app_ready"] = t_app;
    observer.marks_["window_made"] = t_window;
    const int loop_code = app.exec();
    // Decided before close(), so an exit reported while the window is being torn down is not taken
    // for a failed download.
    if (exit_code != -2 && !observer.marked("completed"))
        exit_failure = "the window ended the download (exit code " + std::to_string(exit_code) + ")";

    window->close();
    delete window;
    observer.mark("torn_down");
    observer.figures_["cpu_total_s"] = std::to_string(cpu_seconds(RUSAGE_SELF));
    observer.figures_["cpu_children_s"] = std::to_string(cpu_seconds(RUSAGE_CHILDREN));
    observer.figures_["peak_rss_kib"] = std::to_string(peak_rss_kib());

    std::ofstream out(args.result_file);
    observer.write(out);
    if (!exit_failure.empty()) out << "failure=" << exit_failure << "\n";
    // An exit by the handler after completion leaves no failure text, but its loop code of 2 still
    // makes the result nonzero.
    return loop_code == 0 && exit_failure.empty() ? 0 : 1;
}

}  // namespace benchwin
