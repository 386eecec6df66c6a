// How long the user-interface thread goes without processing events while
// the window meets slow or broken proxies, and how soon the first window is
// on screen. The real window, offscreen, against the staged proxy:
//
//   bench_ui_stall [--files N]
//
// start-up:  a proxy that never opens its pipe, for 3 s, then Cancel;
// teardown:  a download whose proxy is stopped (SIGSTOP), then the window
//            closed, until the program would exit;
// listing:   N small files (default 20,000) listed and downloaded;
// launch:    from the launch URL to the connect dialog on screen.
// A stall is the longest gap between the ticks of a 5 ms timer, less 5 ms
// (a modal box's own loop counts as processing). Goals: stalls under 50 ms,
// launch under 150 ms.
#include "support_window_harness.h"
#include "window/VtdlConnectDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

using wintest::WindowHarness;
using CS = VtdlDownloader::ControllerState;

namespace {

void report(const char* scenario, const char* figure, double value, double goal)
{
    std::printf("%-10s %-28s %10.1f ms   goal < %5.0f ms   %s\n", scenario, figure, value, goal,
                value < goal ? "ok" : "MISSED");
}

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

void listing(int files)
{
    WindowHarness h(QStringLiteral("speed=Unlimited"));
    for (int i = 0; i < files; ++i)
        h.server.file(QStringLiteral("many/d%1/f%2.txt").arg(i / 1000).arg(i), QByteArray(64, 'x'));
    h.folder_answer = h.destination();
    if (!h.start())
        return;
    WindowHarness::wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }, 600000);
    const std::string label = "longest stall, " + std::to_string(files) + " files";
    report("listing", label.c_str(), double(h.longest_stall_ms()), 50);
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 20000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    start_up();
    teardown_stuck();
    listing(files);
    return 0;
}
