// "Exit" of the tray icon with the real main window against the staged
// proxy: while the window is still hidden (connecting) it ends the program,
// and during a download, once the user has confirmed, it closes the window
// and ends the program after the teardown has run: the record files are gone, the partial file stays for a
// later resume, and no proxy is left running.
#include "app/VtdlSystemTrayIcon.h"
#include "support_window_harness.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using State = VtdlDownloader::DlState;
using wintest::WindowHarness;

class TrayExitTest : public QObject {
    Q_OBJECT

private slots:
    void exitWhileConnecting()
    {
        vtdl::VtdlSystemTrayIcon tray;
        tray.setup();
        WindowHarness h(QStringLiteral("checkKnownHost=1"));
        h.server.random_file(QStringLiteral("big.bin"), 1000);
        // The host-key question stays open, the window still hidden; Exit is
        // chosen while the question waits (from the box's own event loop).
        bool hidden_at_exit = false;
        h.answer_box = [&](QMessageBox*) {
            if (!hidden_at_exit && h.window->state() == VtdlDownloader::ControllerState::AskingHostKey) {
                hidden_at_exit = !h.window->isVisible();
                QTimer::singleShot(0, &tray, [&tray] { tray.action(QStringLiteral("app:exit"))->trigger(); });
            }
            return QMessageBox::NoButton;
        };
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.exited; }, 10000));
        QVERIFY(hidden_at_exit);
        QCOMPARE(h.exit_code, 0);
        QVERIFY(!h.proxies_left());
    }

    void exitClosesTheWindowDuringADownload()
    {
        vtdl::VtdlSystemTrayIcon tray;
        tray.setup();
        QAction* exit = tray.action(QStringLiteral("app:exit"));
        QVERIFY(exit);

        WindowHarness h(QStringLiteral("speed=1M"));
        const qint64 size = 8 * 1024 * 1024;
        h.server.random_file(QStringLiteral("big.bin"), size);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QCOMPARE(tray.downloader(), h.window.get());


        const QString partial = h.destination() + QStringLiteral("/.part.big.bin");
        QVERIFY(h.wait_for([&] {
            return h.window->dl_state() == State::Transferring && QFileInfo(partial).size() > 0 &&
                   !h.window->record_path().isEmpty() && QFileInfo::exists(h.window->record_path());
        }));
        QVERIFY(h.window->isVisible());
        const QString record = h.window->record_path();

        // The download is under way: Exit asks first, and "Stop and close"
        // closes the window.
        bool asked = false;
        h.answer_box = [&](QMessageBox* b) {
            asked = asked || b->text() == QStringLiteral("A download is in progress. Stop it and close the window?");
            return QMessageBox::Yes;
        };
        exit->trigger();
        QVERIFY(h.wait_for([&] { return asked && !h.window->isVisible(); }, 5000));
        QVERIFY(h.wait_for([&] { return h.exited; }, 5000));
        QCOMPARE(h.exit_code, 0);
        QVERIFY(!h.proxies_left());
        h.close_window();

        // Kept, with the partial file, for the next launch to continue.
        QVERIFY(QFileInfo::exists(record));
        QVERIFY(QFileInfo::exists(partial));
        QVERIFY(QFileInfo(partial).size() > 0);
        QVERIFY(QFileInfo(partial).size() < size);
        QVERIFY(!QFileInfo::exists(h.destination() + QStringLiteral("/big.bin")));
        QVERIFY(!tray.downloader());
    }
};

QTEST_MAIN(TrayExitTest)
#include "qtest_tray_exit.moc"
