// The main window driven from a launch URL against the real terminal proxy:
// whole downloads, the user's cancellations, host keys, refused connects,
// suspend and resume, lost connections with auto-resume, speed changes.
#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlLocale.h"
#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "support_layout_check.h"
#include "support_window_harness.h"
#include "window_ui.h"
#include "tests/vtdl_accessibility_check.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwTranslator.h"
#include "widgets/VtqwUtility.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

using wintest::WindowHarness;
using State = VtdlDownloader::DlState;
using Shown = VtdlDownloader::ControllerState;

namespace {

using wintest::label_text;
using wintest::press;
using wintest::save_screenshot;
using wintest::tool_button;

// Counts the modify-speed-limit operations the session queue registers
// (operations are deleted once they have run, so they cannot be counted).
struct ModifyRegistrations {
    // Static because the message handler is a plain function pointer: its lambda cannot capture an
    // instance. Two live instances would therefore share one count.
    static inline int count = 0;
    // The handler that was installed before, kept for forwarding and for putting back in the
    // destructor.
    static inline QtMessageHandler previous = nullptr;
    ModifyRegistrations()
    {
        // The static outlives each instance, so an earlier test's count has to be cleared.
        count = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Counting rests on the wording of this log line. If the queue's message changes, the
            // count stays at 0 and speedChange times out.
            if (text.startsWith(QStringLiteral("vtdl::sess_seqop_q::reg_op modspeedlimit")))
                ++count;
            // Passing the message on keeps the test log and Qt Test's own message handling intact.
            previous(type, context, text);
        });
    }
    // Puts the former handler back, so that later tests log as before.
    ~ModifyRegistrations() { qInstallMessageHandler(previous); }
};

}  // namespace

// Drives a real window through one scenario per slot. A test builds its own WindowHarness from a
// launch query, prepares the server's files and faults and the folder answer, calls start(), then
// polls with wait_for until the window reaches the expected state. Message boxes are recorded in
// h.boxes as "title|text", and destination_matches() compares the result with the server's files.
// Slots ending in _data supply the rows for the test of the same name.
class DownloaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs before the other tests. A failure here makes Qt Test skip them, so a missing proxy
        // shows up as one clear message instead of a timeout in each test.
        QVERIFY2(QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy")),
                 "the staged proxy is built with the tests");
    }

    void completeDownload_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("list style") << QString() << QStringLiteral("window_list");
        QTest::newRow("table style") << QStringLiteral("progressStyle=table") << QStringLiteral("window_table");
    }

    // Listing, folder choice, every file byte-identical, the end state, and
    // the record files gone with the window.
    void completeDownload()
    {
        QFETCH(QString, query);
        QFETCH(QString, screenshot);
        // The limit stretches the transfer of roughly 4 MiB to about two seconds, long enough to
        // check the controls and take a screenshot while it still runs.
        WindowHarness h(query + QStringLiteral("&speed=2M"));
        h.server.sample_tree(3 * 1024 * 1024);
        // More files than the proxy accepts in one batch.
        qint64 total = 3 * 1024 * 1024 + 22 + 70000 + 150000 + 8;
        // The extra files have sizes 1000 to 1699, so they add 700 * 1000 + 244650 = 944650 bytes.
        // With the sample tree's 3365758 the total is 4310408, which the data label is checked
        // against below.
        for (int i = 0; i < 700; ++i) {
            h.server.file(QStringLiteral("trip 2024/many/f%1.txt").arg(i), QByteArray(1000 + i, 'x'));
            total += 1000 + i;
        }
        // Has to be set before the listing ends, when the folder dialog asks for it. Left unset,
        // the dialog counts as cancelled, as cancelFolderChoice relies on.
        h.folder_answer = h.destination();
        QVERIFY(h.start());

        // The controls show a state on the event-loop turn after it is reached.
        QVERIFY(h.wait_for([&] {
            return h.window->dl_state() == State::Transferring && h.window->state() == Shown::Downloading;
        }));
        QVERIFY(h.window->isVisible());
        QVERIFY(tool_button(*h.window, "suspendButton")->isEnabled());
        QVERIFY(!tool_button(*h.window, "resumeButton")->isEnabled());
        // Lets some progress reach the screen before the screenshot.
        QTest::qWait(400);
        save_screenshot(h.window.get(), screenshot + QStringLiteral("_downloading"));
        // What a screen reader meets mid-download: every control named.
        VTDL_VERIFY_ACCESSIBLE(h.window.get());

        QVERIFY(h.wait_for([&] { return h.boxes.contains(QStringLiteral("Confirmation|Download completed.")); }));
        // The completion box can come before the disconnect, so the end of the connection is
        // waited for separately.
        QVERIFY(h.wait_for([&] { return !h.window->is_connected() && h.window->state() == Shown::Completed; }));
        QVERIFY(h.destination_matches());
        QCOMPARE(h.folder_dialogs, 1);
        QCOMPARE(h.window->dl_state(), State::Completed);
        QVERIFY(!tool_button(*h.window, "suspendButton")->isEnabled());
        QVERIFY(!tool_button(*h.window, "resumeButton")->isEnabled());
        QVERIFY(!h.window->findChild<QComboBox*>(QStringLiteral("speedSelector"))->isEnabled());
        // 700 generated files plus the six of the sample tree. The total above has five sizes for
        // those six, as the last one is empty.
        QCOMPARE(label_text(*h.window, "filesLabel"), QStringLiteral("Files 706 / 706"));
        const QString size = VtfsUtility::dataSizeText(total);
        // Both %1 markers take the same argument: at the end the received size must equal the full
        // size.
        QCOMPARE(label_text(*h.window, "dataLabel"), QStringLiteral("Data %1 / %1").arg(size));
        // The entry's name is the failure message, so an unfinished entry can be told from the
        // log.
        for (int row = 0; row < h.window->entry_model()->rowCount(); ++row)
            QVERIFY2(h.window->entry_model()->entryAt(row)->isCompleted(),
                     qPrintable(h.window->entry_model()->entryAt(row)->name()));
        save_screenshot(h.window.get(), screenshot + QStringLiteral("_completed"));

        // Taken before the close, since afterwards the window can no longer be asked. The file
        // must exist first, or its absence after the close would prove nothing.
        const QString record = h.window->record_path();
        QVERIFY(!record.isEmpty());
        QVERIFY(QFileInfo::exists(record));
        h.close_window();
        QVERIFY(!QFileInfo::exists(record));
        QVERIFY(!h.exited);  // a completed download waits for the user to close the window
    }

    // No folder_answer is set, so the single folder dialog is cancelled. That ends the program
    // with code 0, and nothing has been written to the destination.
    void cancelFolderChoice()
    {
        WindowHarness h;
        h.server.sample_tree(1000);
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.exited; }));
        QCOMPARE(h.exit_code, 0);
        QCOMPARE(h.folder_dialogs, 1);
        QVERIFY(h.boxes.contains(QStringLiteral("Confirmation|Download aborted.")));
        QVERIFY(QDir(h.destination()).isEmpty());
    }

    // The host-key question keeps the connect waiting; the user presses the
    // connect dialog's Cancel meanwhile.
    void cancelConnectDialog()
    {
        // With this parameter an unknown key raises the question that holds the connect open long
        // enough to press Cancel.
        WindowHarness h(QStringLiteral("checkKnownHost=1"));
        h.server.sample_tree(1000);
        bool cancel_pressed = false;
        // Asked repeatedly while a box is open: NoButton leaves the box standing, another value
        // presses that button.
        h.answer_box = [&](QMessageBox* box) {
            if (!box->windowTitle().startsWith(QStringLiteral("Continue connecting")))
                return QMessageBox::Ok;
            // The handler runs again while the question is open, so the flag keeps Cancel from
            // being pressed a second time on a dialog that is already deleted.
            if (!cancel_pressed) {
                cancel_pressed = true;
                // Deferred to the event loop, so the press happens after this handler has returned
                // and not inside it. The window as context drops the call if the window goes
                // first.
                QTimer::singleShot(0, h.window.get(), [&] {
                    auto* dialog = h.window->findChild<VtdlConnectDialog*>();
                    // The press ends the connect and deletes the dialog.
                    emit dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"))->pressed();
                });
            }
            // The key question stays open until the abort has been told.
            return h.exited ? QMessageBox::Cancel : QMessageBox::NoButton;
        };
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.exited; }));
        // The user's own cancellation is a normal end, hence code 0.
        QCOMPARE(h.exit_code, 0);
        QVERIFY(cancel_pressed);
        QVERIFY(h.boxes.contains(QStringLiteral("Confirmation|Download aborted.")));
        // The connect ended before a listing existed, so there was no reason to ask for a folder.
        QCOMPARE(h.folder_dialogs, 0);
    }

    // The four combinations of a key never seen or changed since the first run, and the user's yes
    // or no.
    void hostKey_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("accept");
        QTest::newRow("unknown, accepted") << false << true;
        QTest::newRow("unknown, refused") << false << false;
        QTest::newRow("changed, accepted") << true << true;
        QTest::newRow("changed, refused") << true << false;
    }

    // Checks the question's title, its text and its accessibility, then what the answer leads to:
    // a full download after OK, an aborted program after Cancel.
    void hostKey()
    {
        QFETCH(bool, changed);
        QFETCH(bool, accept);
        WindowHarness h(QStringLiteral("checkKnownHost=1"));
        h.server.sample_tree(5000);
        h.folder_answer = h.destination();
        if (changed) {
            // A first run stores the key; the server then gets a new one.
            QVERIFY(h.start());
            QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
            // The first window has to be gone before start() makes the second one.
            h.window.reset();
            // Clears what the first run delivered. Otherwise destination_matches() could succeed
            // on the old files without a second download.
            QDir(h.destination()).removeRecursively();
            QDir().mkpath(h.destination());
            h.server.faults("key-change\n");
            // Drops the first run's boxes, so that the checks below see those of the second run.
            h.boxes.clear();
        }
        const QString expected_title = changed ? QStringLiteral("Continue connecting to an alternative server ?")
                                               : QStringLiteral("Continue connecting to an unknown server ?");
        // Copied inside the handler, because the box no longer exists once it has been answered.
        QString key_text;
        QStringList unnamed;
        h.answer_box = [&](QMessageBox* box) {
            if (box->windowTitle() == expected_title) {
                key_text = box->text();
                // The connect dialog is still open behind the question, so both can be inspected
                // now. Problems are collected and verified later, since QVERIFY returns from the
                // function it stands in and this lambda must return a button.
                unnamed << vtdl_test::accessibilityProblems(box)
                        << vtdl_test::accessibilityProblems(h.window->findChild<VtdlConnectDialog*>());
                return accept ? QMessageBox::Ok : QMessageBox::Cancel;
            }
            // Other boxes are confirmed, or an open one would hold up the run.
            return QMessageBox::Ok;
        };
        QVERIFY(h.start());
        if (accept) {
            QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
            QVERIFY(h.destination_matches());
        } else {
            QVERIFY(h.wait_for([&] { return h.exited; }));
            QCOMPARE(h.exit_code, 0);
            // A refused key is reported twice: first as a failed connect, then as the abort of the
            // download.
            QVERIFY(h.boxes.contains(QStringLiteral("Connect failed|Connecting to the server was failed.")));
            QVERIFY(h.boxes.contains(QStringLiteral("Confirmation|Download aborted.")));
        }
        // Empty text means that the expected question was not shown; the recorded boxes tell what
        // came up instead.
        QVERIFY2(!key_text.isEmpty(), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        QVERIFY(key_text.contains(QStringLiteral("host : localhost\nThe server ED25519 key fingerprint :\nssh-ed25519 SHA256:")));
        QVERIFY(key_text.endsWith(QStringLiteral("Are you sure you want to continue connecting ?")));
        // A changed key is shown beside the one accepted on the first run.
        const QRegularExpressionMatch prints =
            QRegularExpression(QStringLiteral("fingerprint :\nssh-ed25519 (SHA256:\\S+)\n"
                                              "(The fingerprint accepted before :\n(SHA256:\\S+)\n)?"))
                .match(key_text);
        QVERIFY2(prints.hasMatch(), qPrintable(key_text));
        // Group 3 lies inside the optional second group, so it is captured just when the text
        // names an earlier key. For a changed key, group 1 holds the new fingerprint and group 3
        // the earlier one, and the two must differ.
        QCOMPARE(prints.hasCaptured(3), changed);
        if (changed)
            QVERIFY(prints.captured(1) != prints.captured(3));
    }

    // Each row sets either serverIni or session and leaves the other empty, which refusedConnect
    // takes as "keep the default".
    void refusedConnect_data()
    {
        QTest::addColumn<QByteArray>("serverIni");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("text");
        QTest::newRow("server busy") << QByteArray("busy=true\n") << QString()
                                     << QStringLiteral("Connecting to the server was failed because of server busy.\n"
                                                       "Please connect again later.");
        QTest::newRow("unknown session") << QByteArray() << QStringLiteral("no-such-session")
                                         << QStringLiteral("Connecting to the server was failed because of "
                                                           "authentication failure.");
    }

    void refusedConnect()
    {
        QFETCH(QByteArray, serverIni);
        QFETCH(QString, session);
        WindowHarness h(QString(), QStringLiteral("sess-7Hq2"));
        QFETCH(QString, text);
        // The server's settings and the session id must be in place before start(), since the
        // connect begins there.
        if (!serverIni.isEmpty())
            h.server.server_ini(serverIni);
        if (!session.isEmpty())
            h.server.session_id = session;  // the launch names a session the server does not have
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.exited; }));
        QCOMPARE(h.exit_code, 0);
        // The whole text is compared, as it is the text that tells the user whether trying later
        // can help.
        QVERIFY2(h.boxes.contains(QStringLiteral("Connect failed|") + text), qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QCOMPARE(h.folder_dialogs, 0);
    }

    // The user's suspension ends the operation without a countdown; resume
    // continues to the same files.
    void suspendAndResume()
    {
        // 4 MiB at this limit take about four seconds, so the press on suspend lands in the middle
        // of the transfer.
        WindowHarness h(QStringLiteral("speed=1M"));
        h.server.sample_tree(4 * 1024 * 1024);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        press(tool_button(*h.window, "suspendButton"));
        // The shown state follows the operation's state a little later; once it has arrived,
        // dl_state() can be compared without waiting.
        QVERIFY(h.wait_for([&] { return h.window->state() == Shown::Suspended; }));
        QCOMPARE(h.window->dl_state(), State::Suspended);
        QVERIFY(!h.window->is_in_auto_resume());
        QVERIFY(tool_button(*h.window, "resumeButton")->isEnabled());
        QVERIFY(!tool_button(*h.window, "suspendButton")->isEnabled());
        QVERIFY(!h.window->findChild<QLabel*>(QStringLiteral("statusLabel"))->isVisible());
        // A suspension by the user keeps the connection, unlike a lost one, where the reconnect
        // comes first.
        QVERIFY(h.window->is_connected());

        auto* combo = h.window->findChild<QComboBox*>(QStringLiteral("speedSelector"));
        // Lifts the limit while suspended, so the rest does not run at 1M and the new choice is in
        // place for the resume.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Unlimited")));
        press(tool_button(*h.window, "resumeButton"));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
        // The resume goes on in the folder already chosen; a second dialog would raise this count
        // to 2.
        QCOMPARE(h.folder_dialogs, 1);
    }

    // Two ways to lose the connection in mid-transfer. The window must treat both alike: suspend,
    // count down, reconnect.
    void lostConnection_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("connection dropped") << QByteArray("drop-after=1500000\n");
        QTest::newRow("proxy crashed") << QByteArray("crash-after=1500000\n");
    }

    // The countdown appears, counts down on the (advanced) clock, and the
    // reconnect goes straight to the download, continuing from the record.
    void lostConnection()
    {
        QFETCH(QByteArray, fault);
        WindowHarness h(QStringLiteral("speed=2M"));
        h.server.sample_tree(4 * 1024 * 1024);
        h.server.faults(fault);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->state() == Shown::CountingDown; }));
        QVERIFY(h.window->is_in_auto_resume());
        auto* status = h.window->findChild<QLabel*>(QStringLiteral("statusLabel"));
        QVERIFY(status->isVisible());
        // The full time is expected here because the clock that the countdown reads has not been
        // advanced yet.
        QCOMPARE(status->text(), QStringLiteral("Run auto-resume after 180 seconds."));
        // The two states differ on purpose: the operation is suspended while the controls show a
        // countdown.
        QCOMPARE(h.window->dl_state(), State::Suspended);
        // Both buttons have a use during the countdown, unlike in the other states, where at most
        // one of them applies.
        QVERIFY(tool_button(*h.window, "suspendButton")->isEnabled());
        QVERIFY(tool_button(*h.window, "resumeButton")->isEnabled());

        // Moves the harness's clock instead of waiting: 180 - 170 leaves ten seconds.
        h.advance_clock(170);
        // Counted from the due time: at most ten seconds are left now.
        const QRegularExpression countdown(QStringLiteral("^Run auto-resume after (\\d+) seconds\\.$"));
        // The label is refreshed by a timer, so the new value is polled for. Accepting 1 to 10
        // allows for real seconds that pass meanwhile.
        QVERIFY2(h.wait_for([&] {
                     const QRegularExpressionMatch m = countdown.match(status->text());
                     return m.hasMatch() && m.captured(1).toInt() <= 10 && m.captured(1).toInt() > 0;
                 }, 3000),
                 qPrintable(status->text()));
        // 170 + 15 = 185 seconds, past the due time of 180, so the reconnect starts without a
        // press.
        h.advance_clock(15);
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
        QCOMPARE(h.folder_dialogs, 1);
        // Listed once: a second listing would have added every item again.
        QCOMPARE(h.window->entry_model()->rowCount(), 5);
        // Only the error box of the lost connection and the completion box.
        QCOMPARE(h.boxes.last(), QStringLiteral("Confirmation|Download completed."));
    }

    // The box column is the beginning of a message that must have been shown; when it is empty,
    // the test makes no demand on the boxes.
    void proxyFaults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("box");
        QTest::newRow("malformed data message") << QByteArray("garbage-after=300000\n") << QStringLiteral("Session error|");
        QTest::newRow("wrong sequence number") << QByteArray("bad-seq\n") << QStringLiteral("Session error|");
        QTest::newRow("stalled events") << QByteArray("stall=1500\n") << QString();
    }

    // Whatever the proxy does wrong, the download ends complete and
    // byte-identical, resuming by itself where it has to.
    void proxyFaults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, box);
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(2 * 1024 * 1024);
        h.server.faults(fault);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        // The button is fetched once and read by waiting_for_user in each round, as the window
        // stays the same through the reconnects.
        QToolButton* resume = tool_button(*h.window, "resumeButton");
        // One round deals with one interruption. The bound keeps a fault that returns after every
        // reconnect from looping forever; the check after the loop then fails with the list of
        // boxes.
        for (int round = 0; round < 4; ++round) {
            // Done, counting down, or (before the listing) waiting for the
            // user to press "Re-start transfer".
            const auto waiting_for_user = [&] {
                // The missing connection is what tells this from a user's suspension, where resume
                // is enabled as well but the connection stays open.
                return resume->isEnabled() && !h.window->is_in_auto_resume() && !h.window->is_connected();
            };
            QVERIFY2(h.wait_for([&] { return h.window->is_completed() || h.window->is_in_auto_resume() ||
                                             waiting_for_user() || h.exited; }),
                     qPrintable(h.boxes.join(QLatin1Char('\n'))));
            if (h.window->is_in_auto_resume()) {
                // One second past the due time, so the countdown ends at once.
                h.advance_clock(VtdlDownloader::kAutoResumeSeconds + 1);
                // Waits until the countdown has been left; otherwise the next round could meet the
                // same one and use itself up.
                QVERIFY(h.wait_for([&] { return !h.window->is_in_auto_resume(); }, 5000));
            } else if (waiting_for_user() && !h.window->is_completed()) {
                // Before the listing there is no transfer to resume by itself, so the test plays
                // the user's part.
                press(resume);
            } else {
                // Reached on completion and also when the program has exited; the check after the
                // loop tells the two apart.
                break;
            }
        }
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        QVERIFY(h.destination_matches());
        QCOMPARE(h.folder_dialogs, 1);
        if (!box.isEmpty()) {
            bool seen = false;
            // Compared by its beginning, since the rows fix the title and leave the details of the
            // message open.
            for (const QString& b : std::as_const(h.boxes))
                seen = seen || b.startsWith(box);
            QVERIFY2(seen, qPrintable(h.boxes.join(QLatin1Char('\n'))));
        }
    }

    // A fault line names a file and an error code, and the expected lines hold that error's
    // message after the file's path. The second row makes two files fail, to show that the summary
    // lists both and counts them.
    void failedFiles_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QStringList>("lines");  // of the summary, in any order after the first
        const QString permission = QStringLiteral(
            ": Permission to access a file was denied. Access rights for the file might be insufficient. Please "
            "check the rights to access it.");
        QTest::newRow("write error")
            << QByteArray("fail=trip 2024/day two/notes.txt:0xA005\n")
            << QStringList({QStringLiteral("1 file(s) could not be downloaded."),
                            QStringLiteral("trip 2024/day two/notes.txt: An error occurred during writing a file.")});
        QTest::newRow("permission, two files")
            << QByteArray("fail=readme.txt:0xA003\nfail=trip 2024/day two/notes.txt:0xA003\n")
            << QStringList({QStringLiteral("2 file(s) could not be downloaded."), QStringLiteral("readme.txt") + permission,
                            QStringLiteral("trip 2024/day two/notes.txt") + permission});
    }

    // Files that fail on their own would fail again on every pass: the
    // download stops with a summary naming them and waits for the user, whose
    // Re-start then delivers them.
    void failedFiles()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QStringList, lines);
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(2 * 1024 * 1024);
        h.server.faults(fault);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        bool counted_down = false;
        QTimer watch;
        // Polls every 5 ms and latches, so that even a brief countdown is remembered. The timer is
        // declared after the harness and so is destroyed before the window it reads.
        QObject::connect(&watch, &QTimer::timeout, [&] { counted_down = counted_down || h.window->is_in_auto_resume(); });
        watch.start(5);
        const QString title = QStringLiteral("Download incomplete|");
        // Returns the lines of the first summary box without its title, or an empty list while
        // there is none, which the wait below uses as "not yet".
        const auto summary = [&] {
            for (const QString& b : std::as_const(h.boxes))
                if (b.startsWith(title))
                    return b.mid(title.size()).split(QLatin1Char('\n'));
            return QStringList();
        };
        // Box and shown state arrive separately, so both are awaited before the content is
        // checked.
        QVERIFY2(h.wait_for([&] {
                     return !summary().isEmpty() && h.window->state() == VtdlDownloader::ControllerState::Suspended;
                 }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        const QStringList shown = summary();
        QCOMPARE(shown.first(), lines.first());
        // The files may come in another order, so each line is looked up. For one failed file,
        // lines has 2 entries and the box must have 5.
        for (const QString& line : std::as_const(lines))
            QVERIFY2(shown.contains(line), qPrintable(shown.join(QLatin1Char('\n'))));
        // The files and nothing else: the headline, a gap, the files, a gap, the advice.
        QCOMPARE(shown.size(), lines.size() + 3);
        QCOMPARE(shown.last(), QStringLiteral("Fix the cause, then press \"Re-start transfer\"."));
        // Nothing starts by itself, however long the user waits.
        h.advance_clock(VtdlDownloader::kAutoResumeSeconds + 60);
        // Real time for the window's timers to notice the advanced clock; without it a wrongly
        // started resume could go unseen.
        QTest::qWait(1500);
        QVERIFY(!counted_down);
        QCOMPARE(h.window->dl_state(), State::Suspended);
        QVERIFY(!h.window->findChild<QLabel*>(QStringLiteral("statusLabel"))->isVisible());
        QVERIFY(tool_button(*h.window, "resumeButton")->isEnabled());

        press(tool_button(*h.window, "resumeButton"));
        QVERIFY2(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }),
                 qPrintable(h.boxes.join(QLatin1Char('\n'))));
        // The latch covers the second pass too: the restart must finish without a countdown.
        QVERIFY(!counted_down);
        QVERIFY(h.destination_matches());
        QCOMPARE(h.folder_dialogs, 1);
    }

    // A write that fails on a full disk stops with a message and no countdown;
    // what was downloaded stays, and the user resumes once there is room.
    void diskFull()
    {
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(2 * 1024 * 1024);
        // The same write error as in failedFiles. What turns it into the disk-full message is the
        // small free space reported below.
        h.server.faults("fail=big file.bin:0xA005\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        qint64 free_bytes = 4096;
        // Replaces the real disk query. The lambda holds free_bytes by reference, so a later
        // assignment changes what the window is told.
        h.window->desktop()->set_free_space_source([&](const QString&) { return free_bytes; });
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Suspended; }));
        QVERIFY(h.wait_for([&] { return h.boxes.contains(QStringLiteral(
                                     "Disk full|The disk of the save folder is full. The files downloaded so far are "
                                     "kept.\nFree some space, then press \"Re-start transfer\".")); }));
        // Gives a wrongly started countdown time to show before its absence is checked.
        QTest::qWait(300);
        QVERIFY(!h.window->is_in_auto_resume());
        QVERIFY(tool_button(*h.window, "resumeButton")->isEnabled());
        // A file that was complete before the failure must still be there, byte for byte, as the
        // message promises.
        QVERIFY(wintest::same_file(h.server.session() + QStringLiteral("/readme.txt"),
                                   h.destination() + QStringLiteral("/readme.txt")));
        // Withdraws the 4096 bytes reported so far, before the resume, so the window no longer
        // sees a nearly full disk.
        free_bytes = -1;
        press(tool_button(*h.window, "resumeButton"));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
    }

    // A proxy that never opens its socket: the window says so and the user
    // can try again.
    void proxyWithoutPipe()
    {
        WindowHarness h;
        h.server.sample_tree(1000);
        h.server.faults("no-pipe\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        // The window first has to give up on the missing socket, hence the wait of up to a minute.
        QVERIFY(h.wait_for([&] { return h.boxes.contains(QStringLiteral("Connect Error|Creating connect module failed.")); },
                           60000));
        QVERIFY(!h.window->is_connected());
        // The failure is not an abort: the window stays open so that the user can try again.
        QVERIFY(!h.exited);
    }

    // Suspend during the countdown stops it and leaves the resume to the user.
    void suspendStopsCountdown()
    {
        WindowHarness h(QStringLiteral("speed=2M"));
        h.server.sample_tree(3 * 1024 * 1024);
        h.server.faults("drop-after=500000\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->is_in_auto_resume(); }));
        press(tool_button(*h.window, "suspendButton"));
        // Checked without waiting, since the press itself must stop the countdown. The shown state
        // changes on a later turn of the event loop and is waited for.
        QVERIFY(!h.window->is_in_auto_resume());
        QVERIFY(h.wait_for([&] { return h.window->state() == VtdlDownloader::ControllerState::Suspended; }, 1000));
        QVERIFY(!h.window->findChild<QLabel*>(QStringLiteral("statusLabel"))->isVisible());
        // 400 seconds are well past the countdown's 180. If the due time were still armed, the
        // reconnect would come during the wait that follows.
        h.advance_clock(400);
        QTest::qWait(1500);
        QVERIFY(!h.window->is_connected());
        QVERIFY(tool_button(*h.window, "resumeButton")->isEnabled());
        // The connection was lost, so this press has to reconnect before the rest can be
        // transferred.
        press(tool_button(*h.window, "resumeButton"));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
    }

    // One modify operation per change, and the new limit really applies: at
    // 256 KiB/s the file would take 24 s.
    void speedChange()
    {
        // Declared before the harness, so it counts from the first operation on and is destroyed
        // after the window has gone.
        ModifyRegistrations registrations;
        // The presets make sure that the selector offers "Unlimited", which is looked up by its
        // text below.
        WindowHarness h(QStringLiteral("speed=256K&speedPresets=256K,Unlimited"));
        h.server.random_file(QStringLiteral("large.bin"), 6 * 1024 * 1024);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        // The launch limit is itself applied by one modify operation, so the count stands at 1
        // before the user changes anything.
        QVERIFY(h.wait_for([&] { return ModifyRegistrations::count == 1; }));
        QCOMPARE(h.window->speed_text(), QStringLiteral("256K"));
        auto* combo = h.window->findChild<QComboBox*>(QStringLiteral("speedSelector"));
        // Started right before the change, so the time spent at the old limit beforehand does not
        // count.
        QElapsedTimer clock;
        clock.start();
        combo->setCurrentIndex(combo->findText(QStringLiteral("Unlimited")));
        QCOMPARE(h.window->speed_text(), QStringLiteral("Unlimited"));
        // Going from 1 to 2 shows that the selection registered a new operation.
        QVERIFY(h.wait_for([&] { return ModifyRegistrations::count == 2; }, 2000));
        // Waits longer than the 12 seconds allowed, so that a moderately slow run is reported by
        // the next check with its time.
        QVERIFY(h.wait_for([&] { return h.window->is_completed(); }, 20000));
        // Half of the 24 seconds that the old limit would need: a finish below this means the new
        // limit took effect during the transfer.
        QVERIFY2(clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(h.wait_for([&] { return !h.window->is_connected(); }));
        QVERIFY(h.destination_matches());
    }

    // The Help menu and the status bar's indicators open their dialogs.
    void auxiliaryDialogs()
    {
        WindowHarness h;
        h.server.sample_tree(1000);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->is_connected() && h.window->is_listed(); }));
        QStringList opened;
        QTimer closer;
        // The dialogs are modal and block the emit that opens them. This timer fires in their own
        // event loop, notes the class and rejects the dialog, which lets the emit return. Message
        // boxes are left to the harness.
        connect(&closer, &QTimer::timeout, &closer, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (modal && !qobject_cast<QMessageBox*>(modal)) {
                opened << QString::fromLatin1(modal->metaObject()->className());
                modal->reject();
            }
        });
        closer.start(20);
        auto* help = h.window->menuBar()->findChild<QMenu*>();
        QVERIFY(help);
        // Emits the menu's signal directly with each action, so the menu need not be popped up.
        // Separators have no dialog and are skipped.
        for (QAction* action : help->actions())
            if (!action->isSeparator())
                emit help->triggered(action);
        auto* lock = h.window->findChild<VtqwLabel*>(QStringLiteral("lockIcon"));
        emit lock->clicked();
        // The order counts: the menu's entries from top to bottom, then the lock icon. The names
        // carry the namespace, as className() gives it.
        QCOMPARE(opened, (QStringList{QStringLiteral("vtdl::VtdlDiagnosticDialog"), QStringLiteral("vtdl::VtdlAboutDialog"),
                                      QStringLiteral("vtdl::VtdlProtocolInfoDialog")}));
    }

    // The table row starts with "&" because it is appended to a query that already has parameters.
    void japanese_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("list") << QString();
        QTest::newRow("table") << QStringLiteral("&progressStyle=table");
    }

    void japanese()
    {
        QFETCH(QString, style);
        // As the program starts with locale=ja: the launch locale and the
        // word-joining translator.
        vtdl::VtdlLocale(vtdl::VtdlLocale::from_word(QStringLiteral("ja"))).apply();
        // Declared before the harness, so it outlives the window whose texts it translates.
        VtqwTranslator translator;
        QVERIFY(translator.load(QStringLiteral(VTDL_STAGING_DIR_VALUE "/i18n/vtdl_ja.qm")));
        // Installed before the window is built, so that texts set during construction are
        // translated too.
        QCoreApplication::installTranslator(&translator);
        WindowHarness h(QStringLiteral("locale=ja&speed=1M") + style);
        h.server.sample_tree(2 * 1024 * 1024);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        QTest::qWait(400);
        save_screenshot(h.window.get(), QStringLiteral("window_japanese") + (style.isEmpty() ? "" : "_table"));
        // Translated texts differ in length from the English ones, so the layout is checked in
        // this language for both styles.
        const QStringList faults = layoutcheck::faults(h.window.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The status bar and the sizes in Japanese, sizes by the launch locale.
        const QString files =
            VtqwUtility::withoutWordJoiners(h.window->findChild<VtqwLabel*>(QStringLiteral("filesLabel"))->text());
        const QString data =
            VtqwUtility::withoutWordJoiners(h.window->findChild<VtqwLabel*>(QStringLiteral("dataLabel"))->text());
        QVERIFY2(files.startsWith(QString::fromUtf8("フ")) && files.contains(QStringLiteral(" / ")), qPrintable(files));
        QVERIFY2(data.startsWith(QString::fromUtf8("データ ")), qPrintable(data));
        QStringList sizes;
        // Sizes are gathered from the labels and from the model's size column, so one check serves
        // the list and the table. The word joiners that the translator adds are removed, or the
        // comparison with plain text would fail.
        for (const QLabel* label : h.window->findChildren<QLabel*>())
            sizes << VtqwUtility::withoutWordJoiners(label->text());
        const VtdlDownloadEntryModel* model = h.window->entry_model();
        for (int row = 0; row < model->rowCount(); ++row)
            sizes << model->data(model->index(row, VtdlDownloadEntryModel::SizeColumn)).toString();
        // The sample tree's empty file provides this size.
        QVERIFY2(sizes.contains(QString::fromUtf8("0 バイト")), qPrintable(sizes.join('|')));
        const QString tip = tool_button(*h.window, "suspendButton")->toolTip();
        // An untranslated text comes back as its English source, so differing from that source
        // shows that a translation was found.
        QVERIFY2(tip != QStringLiteral("Suspend transfer") && !tip.isEmpty(), qPrintable(tip));
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        QVERIFY(h.boxes.last().endsWith(QCoreApplication::translate("VtdlDownloader", "Download completed.")));
        // Needed beside the check above: without a translation, translate() returns the English
        // source and that check would pass as well.
        QVERIFY(!h.boxes.last().endsWith(QStringLiteral("|Download completed.")));
        // The window closes while the translator is still installed; after that, translator and
        // default locale are reset so that the next row or test starts without Japanese.
        h.close_window();
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(QLocale::system());
    }
};

// The tests show real widgets, so this main creates a full QApplication.
QTEST_MAIN(DownloaderTest)
#include "qtest_downloader.moc"
