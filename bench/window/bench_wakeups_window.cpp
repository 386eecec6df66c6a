// Wake-ups of the whole program, thread by thread: the real main window
// offscreen, launched with a speed limit against the staged proxy and a
// folder server holding one big file, the folder dialog answered as a user
// would. Nothing of the benchmark ticks on the user-interface thread while
// it measures: a thread of its own watches the clock and reads
//   /proc/<pid>/task/<tid>/status  (voluntary + involuntary switches)
// of this process and of the proxy, once the transfer runs (limited) and
// again after the suspend button was pressed (suspended).
//
//   bench_wakeups_window [--speed TEXT] [--seconds N] [--windows N] [--events] [--style NAME]
//                        [--query ITEMS]
//
// --speed:   the launch URL's speed (default 1M, i.e. 1 MiB/s);
// --seconds: length of one measuring window (default 3);
// --windows: windows per phase (default 3); totals are their median,
//            threads are listed with their rate over all windows;
// --events:  also counts what the user-interface thread handled while
//            limited (timer events by the timer's owner, queued calls by
//            their receiver), to tell its wake-ups apart;
// --style:   the widget style (default Fusion, as the program);
// --query:   more launch URL items, e.g. progressStyle=table.
// Goals: the program under 50 wake-ups a second while limited, under 5
// while suspended; the proxy's figures are printed beside them.
#include "bench/bench_process.h"
#include "app/VtdlApplicationLog.h"
#include "app/VtdlLaunchUrl.h"
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "platform/platform.h"
#include "window/VtdlDownloader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using DlState = VtdlDownloader::DlState;

struct Options {
    std::string speed = "1M";
    int seconds = 3;
    int windows = 3;
    bool events = false;
    std::string style = "Fusion";  // as the program sets it
    std::string query;             // more items of the launch URL
};

// What the user-interface thread handles, by kind and object, while on.
class EventCount : public QObject {
public:
    std::atomic<bool> on{false};
    std::map<std::string, long long> counts;  // user-interface thread only

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!on.load(std::memory_order_relaxed))
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::Timer && type != QEvent::MetaCall && type != QEvent::UpdateRequest &&
            type != QEvent::LayoutRequest)
            return false;
        QObject* owner = watched;
        std::string key = type == QEvent::Timer      ? "timer "
                          : type == QEvent::MetaCall ? "call "
                          : type == QEvent::LayoutRequest ? "layout "
                                                          : "paint ";
        // A timer counts for the object that made it, with its interval
        // (a member timer has no parent).
        if (auto* timer = qobject_cast<QTimer*>(watched); timer && type == QEvent::Timer) {
            key += std::to_string(timer->interval()) + " ms ";
            if (watched->parent())
                owner = watched->parent();
        }
        key += owner->metaObject()->className();
        if (!owner->objectName().isEmpty())
            key += " " + owner->objectName().toStdString();
        ++counts[key];
        return false;
    }
};

// Switches of one thread: voluntary (it waited) and involuntary (it was
// preempted, which a busy machine adds).
struct Switches {
    long long voluntary = 0, involuntary = 0;
    long long total() const { return voluntary + involuntary; }
};

struct ThreadSample {
    std::string name;
    Switches switches;
};

using ProcessSample = std::map<int, ThreadSample>;

std::string read_line(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

ProcessSample sample(pid_t pid)
{
    ProcessSample out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string dir = tasks.filePath(tid).toStdString();
        std::ifstream in(dir + "/status");
        ThreadSample t;
        std::string key;
        while (in >> key) {
            if (key == "voluntary_ctxt_switches:")
                in >> t.switches.voluntary;
            else if (key == "nonvoluntary_ctxt_switches:")
                in >> t.switches.involuntary;
        }
        t.name = read_line(dir + "/comm");
        out[tid.toInt()] = t;
    }
    return out;
}

// Per thread: switches during the window; threads that began meanwhile
// count from zero.
std::map<int, ThreadSample> difference(const ProcessSample& before, const ProcessSample& after)
{
    std::map<int, ThreadSample> out;
    for (const auto& [tid, t] : after) {
        ThreadSample d = t;
        if (auto it = before.find(tid); it != before.end()) {
            d.switches.voluntary -= it->second.switches.voluntary;
            d.switches.involuntary -= it->second.switches.involuntary;
        }
        out[tid] = d;
    }
    return out;
}

struct Phase {
    std::vector<double> client_totals, proxy_totals;
    std::map<int, ThreadSample> client_threads, proxy_threads;  // summed over the windows
    double seconds = 0;
};

void add_into(std::map<int, ThreadSample>& sum, const std::map<int, ThreadSample>& window)
{
    for (const auto& [tid, t] : window) {
        ThreadSample& s = sum[tid];
        s.name = t.name;
        s.switches.voluntary += t.switches.voluntary;
        s.switches.involuntary += t.switches.involuntary;
    }
}

double total_of(const std::map<int, ThreadSample>& threads, int skip_tid)
{
    long long n = 0;
    for (const auto& [tid, t] : threads)
        if (tid != skip_tid)
            n += t.switches.total();
    return static_cast<double>(n);
}


void print_threads(const char* who, const std::map<int, ThreadSample>& threads, double seconds, int skip_tid)
{
    for (const auto& [tid, t] : threads) {
        if (tid == skip_tid || t.switches.total() == 0)
            continue;
        // This process's main thread is the user-interface thread.
        const std::string name = tid == ::getpid() && std::strcmp(who, "client") == 0 ? "user-interface" : t.name;
        std::printf("    %-6s %-7d %-16s %7.1f/s  (voluntary %.1f, involuntary %.1f)\n", who, tid, name.c_str(),
                    static_cast<double>(t.switches.total()) / seconds,
                    static_cast<double>(t.switches.voluntary) / seconds,
                    static_cast<double>(t.switches.involuntary) / seconds);
    }
}

void report(const char* name, const Phase& p, double goal, int skip_tid)
{
    const double client = bench::median(p.client_totals), proxy = bench::median(p.proxy_totals);
    std::printf("%-10s program %7.1f wake-ups/s   goal < %4.0f   %s   (proxy %.1f/s)\n", name, client, goal,
                client < goal ? "ok" : "MISSED", proxy);
    print_threads("client", p.client_threads, p.seconds, skip_tid);
    print_threads("proxy", p.proxy_threads, p.seconds, -1);
}


// Runs `call` on the user-interface thread and waits for it.
template <class F>
auto on_ui(QObject* context, F call)
{
    decltype(call()) result{};
    QMetaObject::invokeMethod(context, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

bool wait_state(QObject* context, VtdlDownloader* window, DlState state, std::chrono::seconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (on_ui(context, [&] { return window->dl_state() == state; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// The user: chooses the folder, answers any box with its default, then
// keeps still.
class User : public QObject {
public:
    User(QString folder) : folder_(std::move(folder))
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &User::look);
        timer_.start();
    }
    void stop() { timer_.stop(); }
    QStringList boxes;

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog->isVisible()) {
            dialog->setDirectory(folder_);
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->clear();
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->isVisible()) {
            boxes << box->text();
            box->accept();
        }
    }
    QString folder_;
    QTimer timer_;
};

int usage()
{
    std::fprintf(stderr, "usage: bench_wakeups_window [--speed TEXT] [--seconds N] [--windows N] [--events] [--style NAME] [--query ITEMS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (k == "--speed")
            o.speed = next();
        else if (k == "--seconds")
            o.seconds = std::max(1, std::atoi(next().c_str()));
        else if (k == "--windows")
            o.windows = std::max(1, std::atoi(next().c_str()));
        else if (k == "--events")
            o.events = true;
        else if (k == "--style")
            o.style = next();
        else if (k == "--query")
            o.query = next();
        else
            return usage();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root")), session = QStringLiteral("wake-session");
    const QString destination = work.filePath(QStringLiteral("dest"));
    QDir().mkpath(root + QStringLiteral("/sessions/") + session);
    QDir().mkpath(destination);
    {
        // Big enough for every window at the limit; its bytes do not matter.
        QFile big(root + QStringLiteral("/sessions/") + session + QStringLiteral("/big.bin"));
        if (!big.open(QIODevice::WriteOnly) || !big.resize(1ll << 30)) {
            std::fprintf(stderr, "cannot make the session\n");
            return 1;
        }
    }
    qputenv("ZRP_SERVER_ROOT", root.toUtf8());
    qputenv("XDG_DATA_HOME", work.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    platform::set_install_dir_constant(VTDL_BENCH_STAGING_DIR);

    static std::string program = "VormelTessalyDownloader";
    static std::string url = "vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Flocalhost%3A874&speed=" +
                             QUrl::toPercentEncoding(QString::fromStdString(o.speed)).toStdString() +
                             "&sessionId=" + session.toStdString() + (o.query.empty() ? "" : "&" + o.query);
    static char* app_argv[] = {program.data(), url.data(), nullptr};
    static int app_argc = 2;
    QApplication app(app_argc, app_argv);
    QCoreApplication::setApplicationName(QString::fromStdString(program));
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    vtdl::VtdlApplicationLog::open(vtdl::VtdlApplicationLog::default_directory());
    vtdl::VtdlLaunchUrl launch;
    if (!launch.load(app_argc, app_argv)) {
        std::fprintf(stderr, "launch URL refused\n");
        return 1;
    }
    QApplication::setStyle(QStyleFactory::create(QString::fromStdString(o.style)));
    auto* window = new VtdlDownloader(launch.preferences.get(), launch.server.get(), nullptr);
    window->set_exit_handler([](int) { QCoreApplication::exit(1); });
    if (!launch.preferences->show_window_after_folder_chosen)
        window->show();
    User user(destination);
    EventCount events;
    if (o.events)
        app.installEventFilter(&events);

    Phase limited, suspended;
    std::string failure;
    std::atomic<int> skip_tid{-1};
    QObject context;
    std::thread watcher([&] {
        pthread_setname_np(pthread_self(), "bench-watch");
        skip_tid = static_cast<int>(::syscall(SYS_gettid));
        auto finish = [&] { QMetaObject::invokeMethod(&context, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection); };
        if (!wait_state(&context, window, DlState::Transferring, std::chrono::seconds(60))) {
            failure = "the transfer did not start";
            return finish();
        }
        on_ui(&context, [&] {
            user.stop();
            return true;
        });
        const pid_t proxy = bench::child_pid();
        auto measure = [&](Phase& phase) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the change settle
            for (int w = 0; w < o.windows; ++w) {
                const ProcessSample c0 = sample(::getpid()), p0 = sample(proxy);
                const auto start = Clock::now();
                std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                const auto c = difference(c0, sample(::getpid())), p = difference(p0, sample(proxy));
                phase.client_totals.push_back(total_of(c, skip_tid) / seconds);
                phase.proxy_totals.push_back(total_of(p, -1) / seconds);
                add_into(phase.client_threads, c);
                add_into(phase.proxy_threads, p);
                phase.seconds += seconds;
            }
        };
        events.on = true;
        measure(limited);
        events.on = false;
        on_ui(&context, [&] {
            auto* button = window->findChild<QToolButton*>(QStringLiteral("suspendButton"));
            if (button)
                button->click();
            return button != nullptr;
        });
        if (!wait_state(&context, window, DlState::Suspended, std::chrono::seconds(30))) {
            failure = "the download did not suspend";
            return finish();
        }
        measure(suspended);
        finish();
    });
    app.exec();
    watcher.join();
    window->close();
    delete window;
    if (!failure.empty()) {
        std::fprintf(stderr, "failed: %s\n", failure.c_str());
        for (const QString& box : user.boxes)
            std::fprintf(stderr, "  box: %s\n", qUtf8Printable(box));
        return 1;
    }
    std::printf("speed %s, %d windows of %d s per phase (switches per second, by thread)\n", o.speed.c_str(),
                o.windows, o.seconds);
    report("limited", limited, 50, skip_tid);
    report("suspended", suspended, 5, skip_tid);
    if (o.events) {
        std::printf("user-interface thread while limited (per second):\n");
        for (const auto& [key, n] : events.counts)
            std::printf("    %7.1f  %s\n", static_cast<double>(n) / limited.seconds, key.c_str());
    }
    return 0;
}
