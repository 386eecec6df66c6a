// How long the user-interface thread goes without processing events while
// the window meets slow or broken proxies, and how soon the first window is
// on screen. The real window, offscreen, against the staged proxy:
//
//   bench_ui_stall [--files N] [--only start-up,teardown,listing] [--gaps N]
//
// start-up:  a proxy that never opens its pipe, for 3 s, then Cancel;
// teardown:  a download whose proxy is stopped (SIGSTOP), then the window
//            closed, until the program would exit;
// listing:   N small files (default 20,000) listed and downloaded;
// launch:    from the launch URL to the connect dialog on screen.
// A stall is the longest gap between the ticks of a 5 ms timer, less 5 ms
// (a modal box's own loop counts as processing). Goals: stalls under 50 ms,
// launch under 150 ms. --gaps N lists the N longest gaps of the listing
// with the window's state when each one ended, and the N longest single
// events with their receivers, to tell which step holds the thread.
#include "support_window_harness.h"
#include "window/VtdlConnectDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using wintest::WindowHarness;
using CS = VtdlDownloader::ControllerState;

namespace {

void report(const char* scenario, const char* figure, double value, double goal)
{
    std::printf("%-10s %-28s %10.1f ms   goal < %5.0f ms   %s\n", scenario, figure, value, goal,
                value < goal ? "ok" : "MISSED");
}

// The application, timing every event it delivers from the event loop (not
// those sent from inside another): the longest ones name the receiver's
// class and the event's type, to tell which step a gap belongs to.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_ > 0 || !timing_)
            return QApplication::notify(receiver, event);
        // A timer is known by its owner.
        const QObject* named = qobject_cast<QTimer*>(receiver) && receiver->parent() ? receiver->parent() : receiver;
        const char* name = named->metaObject()->className();
        const int type = int(event->type());
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        --depth_;
        if (ms > 5)
            events_.push_back({ms, name, type});
        return done;
    }

    void time_events(bool on) { timing_ = on; }
    void print(int count)
    {
        std::sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.ms > b.ms; });
        for (int i = 0; i < count && i < int(events_.size()); ++i)
            std::printf("  event %6.1f ms  %s, type %d\n", events_[i].ms, events_[i].receiver, events_[i].type);
        events_.clear();
    }

private:
    struct Event {
        double ms;
        const char* receiver;
        int type;
    };
    int depth_ = 0;
    bool timing_ = false;
    std::vector<Event> events_;
};

// Every gap between the ticks of a 5 ms timer, with the window's state and
// entries when the gap ended.
class GapLog : public QObject {
public:
    explicit GapLog(const WindowHarness& h) : h_(h)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &GapLog::tick);
        clock_.start();
        timer_.start(5);
    }

    void print(int count)
    {
        std::sort(gaps_.begin(), gaps_.end(), [](const Gap& a, const Gap& b) { return a.ms > b.ms; });
        for (int i = 0; i < count && i < int(gaps_.size()); ++i)
            std::printf("  gap %6.1f ms  ending at %8.1f ms  %-12s dl_state=%d files=%llu/%llu\n", gaps_[i].ms - 5,
                        gaps_[i].at, VtdlDownloader::state_name(gaps_[i].state), gaps_[i].dl_state,
                        gaps_[i].files_done, gaps_[i].files_known);
    }

private:
    struct Gap {
        double ms;
        double at;
        CS state;
        int dl_state;
        unsigned long long files_done;
        unsigned long long files_known;
    };

    void tick()
    {
        const double now = double(clock_.nsecsElapsed()) / 1e6;
        if (h_.window && now - last_ > 15) {
            const auto totals = h_.window->entry_model()->totals();
            gaps_.push_back({now - last_, now, h_.window->state(), int(h_.window->dl_state()), totals.files_done,
                             totals.files_known});
        }
        last_ = now;
    }

    const WindowHarness& h_;
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    std::vector<Gap> gaps_;
};

void signal_proxies(int signal)
{
    for (pid_t pid : wintest::child_proxies())
        ::kill(pid, signal);
}

void start_up()
{
    WindowHarness h;
    h.server.file(QStringLiteral("a.txt"), "a\n");
    h.server.faults("no-pipe\n");
    QElapsedTimer clock;
    clock.start();
    if (!h.start())
        return;
    WindowHarness::wait_for([&] {
        auto* dialog = h.window->findChild<VtdlConnectDialog*>();
        return dialog && dialog->isVisible();
    });
    report("launch", "to connect dialog visible", double(clock.nsecsElapsed()) / 1e6, 150);
    QTest::qWait(3000);
    for (QPushButton* button : h.window->findChild<VtdlConnectDialog*>()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    WindowHarness::wait_for([&] { return h.exited; }, 10000);
    report("start-up", "longest stall, pipe never open", double(h.longest_stall_ms()), 50);
}

void teardown_stuck()
{
    WindowHarness h(QStringLiteral("speed=1M"));
    h.server.random_file(QStringLiteral("big.bin"), 8 * 1024 * 1024);
    h.folder_answer = h.destination();
    if (!h.start())
        return;
    WindowHarness::wait_for([&] { return h.window->dl_state() == VtdlDownloader::DlState::Transferring; });
    signal_proxies(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    h.window->close();
    WindowHarness::wait_for([&] { return h.exited; }, 10000);
    const double took = double(clock.nsecsElapsed()) / 1e6;
    report("teardown", "longest stall, stopped proxy", double(h.longest_stall_ms()), 50);
    std::printf("%-10s %-28s %10.1f ms   (the proxy is killed after its deadlines)\n", "teardown", "close to exit",
                took);
    signal_proxies(SIGKILL);
}

void listing(int files, int gaps)
{
    WindowHarness h(QStringLiteral("speed=Unlimited"));
    for (int i = 0; i < files; ++i)
        h.server.file(QStringLiteral("many/d%1/f%2.txt").arg(i / 1000).arg(i), QByteArray(64, 'x'));
    h.folder_answer = h.destination();
    if (!h.start())
        return;
    GapLog log(h);
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    app->time_events(gaps > 0);
    WindowHarness::wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }, 600000);
    app->time_events(false);
    const std::string label = "longest stall, " + std::to_string(files) + " files";
    report("listing", label.c_str(), double(h.longest_stall_ms()), 50);
    log.print(gaps);
    app->print(gaps);
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 20000;
    int gaps = 0;
    std::set<std::string> only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--gaps") == 0)
            gaps = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            for (const QString& name : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(',')))
                only.insert(name.toStdString());
    }
    const auto runs = [&](const char* scenario) { return only.empty() || only.count(scenario) != 0; };
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    TimedApplication app(qt_argc, argv);
    // As the program starts: debug lines only with logLevel=debug. Millions
    // of them on the console would be most of what the thread does.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
    if (runs("start-up"))
        start_up();
    if (runs("teardown"))
        teardown_stuck();
    if (runs("listing"))
        listing(files, gaps);
    return 0;
}
