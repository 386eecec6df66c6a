// What the real window does when the proxy or the user ends a download at
// each step: the proxy killed or stopped, a proxy that never opens its pipe,
// a session error, Cancel, closing the window, the tray's Exit. Every row
// must end, within seconds, in a visible state or an exit with its code, no
// proxy left running, and the user-interface thread never stalled.
#include "app/VtdlSystemTrayIcon.h"
#include "support_window_harness.h"
#include "window/VtdlConnectDialog.h"
#include "window/VtdlConnectionLifecycle.h"
#include "widgets/VtqwOverwriteDialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <set>
#include <unistd.h>

using wintest::WindowHarness;
using CS = VtdlDownloader::ControllerState;

// A harness supplies the server, the window and the answers to message boxes, and records the
// boxes as title and text joined by a bar. In the table-driven test a timer polls until the window
// has reached the row's step, then signals the proxy processes and afterwards performs the user's
// action; the outcome is awaited and compared with the row. The remaining tests go through one
// scenario step by step. They share one tray icon, and leftover proxies are killed after each test
// so that a stopped one does not reach the next.
Q_DECLARE_METATYPE(VtdlDownloader::ControllerState)

namespace {

// Generous: a fault detector, not a speed target (bench/ has the figures).
constexpr qint64 kStallBoundMs = 1000;
// Also the limit for most waits that follow a user's action, passed to the harness in
// milliseconds.
constexpr int kEndWithinMs = 5000;
// Compared with the whole text of a box. If the window's wording changes, the question is no
// longer recognised and gets the answer for ordinary boxes.
const QString kCloseQuestion = QStringLiteral("A download is in progress. Stop it and close the window?");

// The moment at which a row interferes. A step is not the same as a controller state: Downloading
// and AskingOverwrite share one state and are told apart by further checks.
enum class Step {
    Starting,
    HostKey,
    ChoosingFolder,
    Downloading,
    AskingOverwrite,
    Suspended,
    CountingDown,
    Completed,
    SessionError
};
// Kill ends the proxy, so its pipe closes. Stop freezes it with SIGSTOP: the process and its pipe
// remain, but nothing answers.
enum class Fault { None, Kill, Stop };
enum class Action { None, Cancel, Close, Tray, Resume, Suspend };

// Reaches the proxies that are children at this moment, including those of a connection opened
// later in the test.
void signal_proxies(int signal)
{
    for (pid_t pid : wintest::child_proxies())
        ::kill(pid, signal);
}

QToolButton* tool_button(VtdlDownloader* window, const char* name)
{
    // The lookup goes by object name, so the names passed in must match the ones the window gives
    // its buttons.
    return window->findChild<QToolButton*>(QString::fromLatin1(name));
}

// The button is found by its visible text. A missing dialog or button gives false, which the
// caller turns into a failure of the row.
bool press_cancel(VtdlDownloader* window)
{
    auto* dialog = window->findChild<VtdlConnectDialog*>();
    if (!dialog)
        return false;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel")) {
            button->click();
            return true;
        }
    return false;
}

}  // namespace

// Needed before these enums can be table columns. The macro specialises a template of Qt, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Action)

class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    // Set up once for the whole run; the rows that leave through the tray trigger its exit action.
    void initTestCase() { tray_.setup(); }
    // SIGKILL also ends a process that is stopped, whereas a signal such as SIGTERM would stay
    // pending until it is continued.
    void cleanup() { signal_proxies(SIGKILL); }

    void ends_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("exitCode");  // -1: runs on, with its window
        QTest::addColumn<QString>("box");   // a box seen, by its start
        QTest::addColumn<CS>("state");
        QTest::addColumn<bool>("asked");    // the close question came, answered "Stop and close"

        const QString aborted = QStringLiteral("Confirmation|Download aborted.");
        const QString session = QStringLiteral("Session error|");
        auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
        // The proxy never opens its pipe ("no-pipe"): the dialog is up at once.
        row("starting, stopped, cancel") << Step::Starting << Fault::Stop << Action::Cancel << 0 << aborted
                                         << CS::Closing << false;
        row("starting, cancel") << Step::Starting << Fault::None << Action::Cancel << 0 << aborted << CS::Closing
                                << false;
        row("starting, tray exit") << Step::Starting << Fault::None << Action::Tray << 0 << QString() << CS::Closing
                                   << false;
        row("starting, window close") << Step::Starting << Fault::None << Action::Close << 0 << QString()
                                      << CS::Closing << false;
        // Losing the proxy before a download has begun leads to Failed, with no countdown to a new
        // attempt.
        row("host key, killed") << Step::HostKey << Fault::Kill << Action::None << -1 << QString() << CS::Failed
                                << false;
        row("host key, stopped, cancel") << Step::HostKey << Fault::Stop << Action::Cancel << 0 << aborted
                                         << CS::Closing << false;
        row("host key, stopped, tray exit") << Step::HostKey << Fault::Stop << Action::Tray << 0 << QString()
                                            << CS::Closing << false;
        row("choosing folder, tray exit") << Step::ChoosingFolder << Fault::None << Action::Tray << 0 << QString()
                                          << CS::Closing << false;
        // Here a download was under way, so the same kill leads to a session error box and the
        // countdown.
        row("downloading, killed") << Step::Downloading << Fault::Kill << Action::None << -1 << session
                                   << CS::CountingDown << false;
        // Nobody answers the stop: the connection is given up and Re-start offered.
        row("downloading, stopped, suspend") << Step::Downloading << Fault::Stop << Action::Suspend << -1
                                             << QString() << CS::Suspended << false;
        // Closing during a download asks first, which is why this row expects the question while
        // the rows before the download do not.
        row("downloading, stopped, close") << Step::Downloading << Fault::Stop << Action::Close << 0 << QString()
                                           << CS::Closing << true;
        row("downloading, tray exit") << Step::Downloading << Fault::None << Action::Tray << 0 << QString()
                                      << CS::Closing << true;
        // The proxy waits for the answer to the overwrite question.
        row("asking overwrite, killed") << Step::AskingOverwrite << Fault::Kill << Action::None << -1 << session
                                        << CS::CountingDown << false;
        row("asking overwrite, stopped, close") << Step::AskingOverwrite << Fault::Stop << Action::Close << 0
                                                << QString() << CS::Closing << true;
        // The proxy dies while nothing is being transferred; the outcome is the same as for a kill
        // during the transfer.
        row("suspended, killed, re-start") << Step::Suspended << Fault::Kill << Action::Resume << -1 << session
                                           << CS::CountingDown << false;
        row("suspended, stopped, close") << Step::Suspended << Fault::Stop << Action::Close << 0 << QString()
                                         << CS::Closing << true;
        row("countdown, re-start") << Step::CountingDown << Fault::None << Action::Resume << -1 << session
                                   << CS::Downloading << false;
        row("countdown, window close") << Step::CountingDown << Fault::None << Action::Close << 0 << session
                                       << CS::Closing << true;
        row("countdown, tray exit") << Step::CountingDown << Fault::None << Action::Tray << 0 << session
                                    << CS::Closing << true;
        // After completion there is nothing to stop, so the window closes without the question.
        row("completed, window close") << Step::Completed << Fault::None << Action::Close << 0
                                       << QStringLiteral("Confirmation|Download completed.") << CS::Closing << false;
        row("completed, tray exit") << Step::Completed << Fault::None << Action::Tray << 0
                                    << QStringLiteral("Confirmation|Download completed.") << CS::Closing << false;
        row("session error while connecting") << Step::SessionError << Fault::None << Action::None << -1
                                              << session << CS::Failed << false;
    }

    void ends()
    {
        QFETCH(Step, step);
        QFETCH(Fault, fault);
        QFETCH(Action, action);
        QFETCH(int, exitCode);
        QFETCH(QString, box);
        QFETCH(CS, state);
        QFETCH(bool, asked);

        const bool key = step == Step::HostKey;
        WindowHarness h(key ? QStringLiteral("checkKnownHost=1&speed=1M") : QStringLiteral("speed=1M"));
        const bool small = step == Step::Completed || step == Step::AskingOverwrite;
        // The large file holds the transfer open: 6 MiB at 1 MiB a second take about six seconds,
        // enough to act in. Rows that wait for completion or for the overwrite question use 4000
        // bytes and get there quickly.
        h.server.random_file(QStringLiteral("big.bin"), small ? 4000 : 6 * 1024 * 1024);
        h.server.file(QStringLiteral("small.txt"), "small\n");
        if (step == Step::AskingOverwrite) {
            // A file of the same name with other content makes the download ask whether to
            // overwrite.
            QFile differing(h.destination() + QStringLiteral("/small.txt"));
            QVERIFY(differing.open(QIODevice::WriteOnly) && differing.write("not the server's\n") > 0);
        }
        if (step == Step::Starting)
            h.server.faults("no-pipe\n");
        else if (step == Step::CountingDown)
            h.server.faults("drop-after=300000\n");
        else if (step == Step::SessionError)
            h.server.faults("bad-seq\n");
        h.folder_answer = h.destination();
        h.hold_folder_dialog = step == Step::ChoosingFolder;
        // Yes is the "Stop and close" button. NoButton leaves the host-key question open, so that
        // the row can act while it is showing; other boxes are confirmed.
        h.answer_box = [](QMessageBox* b) {
            if (b->text() == kCloseQuestion)
                return QMessageBox::Yes;
            return b->windowTitle().startsWith(QStringLiteral("Continue connecting")) ? QMessageBox::NoButton
                                                                                      : QMessageBox::Ok;
        };
        QVERIFY(h.start());

        // The state that must hold before the driver acts. For some steps it is necessary but not
        // enough, and reached_step adds the rest.
        const QMap<Step, CS> reached = {{Step::Starting, CS::Starting},          {Step::HostKey, CS::AskingHostKey},
                                        {Step::ChoosingFolder, CS::ChoosingFolder}, {Step::Downloading, CS::Downloading},
                                        {Step::AskingOverwrite, CS::Downloading},
                                        {Step::Suspended, CS::Suspended},        {Step::CountingDown, CS::CountingDown},
                                        {Step::Completed, CS::Completed},        {Step::SessionError, CS::Failed}};
        // The driver acts from a timer, so that it also acts while a box's
        // own event loop runs (the host-key question stays open).
        const auto overwrite_question = [&] {
            // The dialog object may exist while hidden, so visibility decides whether a question
            // is being asked.
            const auto* dialog = h.window->findChild<VtqwOverwriteDialog*>();
            return dialog && dialog->isVisible();
        };
        bool suspended_asked = false;
        bool acted = false;
        // Besides testing, this brings the window into the Suspended step: once the transfer runs
        // and the button is enabled it triggers Suspend a single time, then returns false until
        // the state has followed.
        const auto reached_step = [&] {
            if (step == Step::Suspended && !suspended_asked) {
                if (h.window->dl_state() != VtdlDownloader::DlState::Transferring ||
                    !tool_button(h.window.get(), "suspendButton")->isEnabled())
                    return false;
                suspended_asked = true;
                tool_button(h.window.get(), "suspendButton")->defaultAction()->trigger();
                return false;
            }
            if (h.window->state() != reached.value(step))
                return false;
            // The Starting state alone does not show that the connect dialog exists, and the
            // Cancel action needs that dialog.
            if (step == Step::Starting && !h.window->findChild<VtdlConnectDialog*>())
                return false;
            // The controller's Downloading state is wider than the actual transfer, so the
            // download's own state is checked too.
            if (step == Step::Downloading && h.window->dl_state() != VtdlDownloader::DlState::Transferring)
                return false;
            if (step == Step::AskingOverwrite && !overwrite_question())
                return false;
            // The countdown may start before the lost connection's box is up:
            // the user acts once it has been read.
            if (step == Step::CountingDown &&
                !std::any_of(h.boxes.cbegin(), h.boxes.cend(), [&](const QString& b) { return b.startsWith(box); }))
                return false;
            // For Completed the connection must be closed as well; the other steps are ready once
            // they get this far.
            return step != Step::Completed || !h.window->is_connected();
        };
        // A failing QVERIFY in here leaves just the lambda, but the failure is still recorded for
        // the row.
        const auto act = [&] {
            switch (action) {
            case Action::None: break;
            case Action::Cancel: QVERIFY(press_cancel(h.window.get())); break;
            case Action::Close: h.window->close(); break;
            case Action::Tray: tray_.action(QStringLiteral("app:exit"))->trigger(); break;
            case Action::Resume:
            case Action::Suspend: {
                QToolButton* button = tool_button(h.window.get(), action == Action::Resume ? "resumeButton"
                                                                                            : "suspendButton");
                // A disabled button fails the row here instead of passing as a press that had no
                // effect.
                QVERIFY(button->isEnabled());
                button->defaultAction()->trigger();
                break;
            }
            }
        };
        QTimer driver;
        connect(&driver, &QTimer::timeout, &driver, [&] {
            if (acted || !reached_step())
                return;
            // Set before the fault, so that the next tick cannot signal or act again. The action
            // itself may follow up to 300 ms later.
            acted = true;
            if (fault == Fault::Kill)
                signal_proxies(SIGKILL);
            else if (fault == Fault::Stop)
                signal_proxies(SIGSTOP);
            // A moment for the fault to be seen, as a user would take.
            QTimer::singleShot(fault == Fault::None ? 0 : 300, &driver, act);
        });
        driver.start(20);
        // Returns as soon as the driver has fired, which is before a delayed action has run; on a
        // timeout the message names the state the window was stuck in.
        QVERIFY2(h.wait_for([&] { return acted; }), VtdlDownloader::state_name(h.window->state()));

        const auto ended = [&] {
            // An empty text asks for no box. Otherwise the start of an entry is compared, so
            // "Session error|" matches that title with whatever message follows it.
            const bool box_seen = box.isEmpty() || std::any_of(h.boxes.cbegin(), h.boxes.cend(), [&](const QString& b) {
                                      return b.startsWith(box);
                                  });
            // A row that exits is judged by its exit and its box, one that runs on by its state
            // and a visible window.
            if (exitCode >= 0)
                return h.exited && box_seen;
            return box_seen && h.window->state() == state && h.window->isVisible();
        };
        // The time starts when the driver fires, so the 300 ms pause after a fault is part of the
        // 5 seconds.
        QVERIFY2(h.wait_for(ended, kEndWithinMs),
                 qPrintable(QStringLiteral("state %1, exited %2, boxes: %3")
                                .arg(QLatin1String(VtdlDownloader::state_name(h.window->state())))
                                .arg(h.exited)
                                .arg(h.boxes.join(QLatin1Char('\n')))));
        // Works both ways: a row fails when the question is missing and also when it comes without
        // being expected.
        QCOMPARE(h.boxes.contains(QStringLiteral("Confirmation|") + kCloseQuestion), asked);
        if (exitCode >= 0) {
            QCOMPARE(h.exit_code, exitCode);
            QVERIFY(!h.proxies_left());
            QVERIFY(h.window->is_torn_down());
        } else {
            QVERIFY(!h.exited);
            QCOMPARE(h.window->state(), state);
            // Still answering: a countdown counts on, a Re-start is offered.
            if (state == CS::Failed || state == CS::CountingDown || state == CS::Suspended)
                QVERIFY(tool_button(h.window.get(), "resumeButton")->isEnabled());
        }
        // Nobody is left to answer an overwrite question: it is gone.
        if (h.window)
            QVERIFY(!overwrite_question());
        QVERIFY2(h.longest_stall_ms() < kStallBoundMs, qPrintable(QString::number(h.longest_stall_ms())));
        // cleanup() runs after this function has returned and h is gone; killing the proxies here
        // means that h's destructor finds no stopped one.
        signal_proxies(SIGKILL);
    }

    void keepDownloading_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("window close") << Action::Close;
        QTest::newRow("tray exit") << Action::Tray;
    }

    // "Keep downloading", the default: the window stays and the download
    // goes on to its end; closed after that, the window asks nothing.
    void keepDownloading()
    {
        QFETCH(Action, action);
        WindowHarness h(QStringLiteral("speed=1M"));
        // About three seconds of transfer at 1 MiB a second, so the download is still running once
        // the question has been answered.
        h.server.random_file(QStringLiteral("big.bin"), 3 * 1024 * 1024);
        h.server.file(QStringLiteral("small.txt"), "small\n");
        h.folder_answer = h.destination();
        QString default_button;
        QStringList buttons;
        h.answer_box = [&](QMessageBox* b) {
            if (b->text() != kCloseQuestion)
                return QMessageBox::Ok;
            // The placeholder keeps the text non-empty when there is no default button, so the
            // wait below ends and the comparison reports what was found.
            default_button = b->defaultButton() ? b->defaultButton()->text() : QStringLiteral("(none)");
            for (const QAbstractButton* button : b->buttons())
                buttons << button->text();
            // No belongs to "Keep downloading".
            return QMessageBox::No;
        };
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == VtdlDownloader::DlState::Transferring; }));
        if (action == Action::Close)
            h.window->close();
        else
            tray_.action(QStringLiteral("app:exit"))->trigger();
        QVERIFY(h.wait_for([&] { return !default_button.isEmpty(); }, kEndWithinMs));
        QCOMPARE(default_button, QStringLiteral("Keep downloading"));
        // The order of buttons in a box depends on the platform's style, so the texts are sorted
        // before comparing.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Keep downloading"), QStringLiteral("Stop and close")}));
        // The button's text is noted before the box has been answered; the window is examined only
        // after the box has closed.
        QVERIFY(h.wait_for([&] { return !QApplication::activeModalWidget(); }, kEndWithinMs));
        QVERIFY(h.window->isVisible());
        QCOMPARE(h.window->dl_state(), VtdlDownloader::DlState::Transferring);

        // Waits for the connection to close as well, so the later close meets a window with
        // nothing in progress.
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(!h.exited);
        QVERIFY(h.destination_matches());
        h.window->close();
        QVERIFY(h.wait_for([&] { return h.exited; }, kEndWithinMs));
        QCOMPARE(h.exit_code, 0);
        // One question in the whole run: the second close, after completion, must not have added
        // another.
        QCOMPARE(h.boxes.count(QStringLiteral("Confirmation|") + kCloseQuestion), 1);
        QVERIFY(!h.proxies_left());
        QVERIFY2(h.longest_stall_ms() < kStallBoundMs, qPrintable(QString::number(h.longest_stall_ms())));
    }

    // A proxy that stops answering while the user suspends: the download is
    // suspended within seconds, what the stopped proxy reports when it is
    // killed is not shown, and Re-start continues on a new connection to the
    // end, with Suspend working again.
    void suspendAgainstAFrozenProxy()
    {
        WindowHarness h(QStringLiteral("speed=1M"));
        h.server.random_file(QStringLiteral("big.bin"), 4 * 1024 * 1024);
        h.server.file(QStringLiteral("small.txt"), "small\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == VtdlDownloader::DlState::Transferring; }));
        // The process ids are remembered because a new connection has proxies of its own, which
        // must not be mistaken for the frozen ones.
        const std::set<pid_t> frozen = wintest::child_proxies();
        signal_proxies(SIGSTOP);
        QTest::qWait(300);
        tool_button(h.window.get(), "suspendButton")->defaultAction()->trigger();
        QVERIFY2(h.wait_for([&] { return h.window->state() == CS::Suspended; }, kEndWithinMs),
                 VtdlDownloader::state_name(h.window->state()));
        QVERIFY(tool_button(h.window.get(), "resumeButton")->isEnabled());
        // The stopped proxy is killed once its operations' time is up.
        QVERIFY(h.wait_for([&] {
            // Other proxies may be present; the wait ends when none of the remembered ids is among
            // the children.
            const std::set<pid_t> left = wintest::child_proxies();
            return std::none_of(frozen.cbegin(), frozen.cend(), [&](pid_t p) { return left.count(p) > 0; });
        }, kEndWithinMs));
        // Gives a late report from the killed proxy time to appear as a box, or to change the
        // state, before both are checked.
        QTest::qWait(500);
        QVERIFY2(h.boxes.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(h.window->state(), CS::Suspended);

        tool_button(h.window.get(), "resumeButton")->defaultAction()->trigger();
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == VtdlDownloader::DlState::Transferring; }));
        // The transfer can be running a moment before the button is enabled, hence the repeated
        // check.
        QTRY_VERIFY(tool_button(h.window.get(), "suspendButton")->isEnabled());
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        // The whole list is compared, so any session error shown along the way would fail the
        // test.
        QCOMPARE(h.boxes, QStringList{QStringLiteral("Confirmation|Download completed.")});
        QVERIFY2(h.longest_stall_ms() < kStallBoundMs, qPrintable(QString::number(h.longest_stall_ms())));
    }

    void saveFolderUnusable_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("read-only") << false;
        QTest::newRow("removed") << true;
    }

    // A save folder that cannot be written or has gone: the download stops
    // with a message naming the folder, and no countdown starts.
    void saveFolderUnusable()
    {
        QFETCH(bool, removed);
        // Root may write despite the missing permission, so the read-only row cannot fail as
        // expected there; the removed row still can.
        if (!removed && ::geteuid() == 0)
            QSKIP("permissions do not stop root from writing");
        WindowHarness h(QStringLiteral("speed=1M"));
        h.server.random_file(QStringLiteral("a.bin"), 3 * 1024 * 1024);
        // Taking write permission from a folder prevents new files in it but not writing to one
        // already open. With a second file, a creation is still due after the change.
        h.server.random_file(QStringLiteral("b.bin"), 3 * 1024 * 1024);
        const QString folder = h.destination() + QStringLiteral("/save here");
        QVERIFY(QDir().mkpath(folder));
        h.folder_answer = folder;
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == VtdlDownloader::DlState::Transferring; }));
        if (removed)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString expected = QStringLiteral("Save folder unusable|The folder \"%1\" cannot be written to or no "
                                                "longer exists.")
                                     .arg(QDir::toNativeSeparators(folder));
        // Longer than the usual limit: a file already open can be written to its end first, about
        // three seconds for 3 MiB, before the folder is needed again.
        QVERIFY2(h.wait_for([&] {
                     return std::any_of(h.boxes.cbegin(), h.boxes.cend(),
                                        [&](const QString& b) { return b.startsWith(expected); });
                 }, 15000),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.wait_for([&] { return h.window->state() == CS::Suspended; }, 2000));
        // Retrying by itself could not succeed while the folder is unusable, so the window waits
        // for the user's Re-start.
        QVERIFY(!h.window->is_in_auto_resume());
        QVERIFY(tool_button(h.window.get(), "resumeButton")->isEnabled());
        // Gives write permission back so that the folder's contents can be deleted again. In the
        // removed row the call fails without effect.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(h.longest_stall_ms() < kStallBoundMs, qPrintable(QString::number(h.longest_stall_ms())));
    }

private:
    vtdl::VtdlSystemTrayIcon tray_;
};

QTEST_MAIN(WindowFaultsTest)
#include "qtest_window_faults.moc"
