// "Exit" of the tray icon with the real main window against the staged
// proxy: nothing while the window is still hidden (before the folder is
// chosen), and during a download it closes the window; the teardown then runs
// when the window is destroyed, as the entry point does after the event loop:
// the record files are gone, the partial file stays for a later resume.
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

        // Connecting, the window still hidden: Exit does nothing.
        QVERIFY(!h.window->isVisible());
        exit->trigger();
        QVERIFY(!h.exited);

        const QString partial = h.destination() + QStringLiteral("/.part.big.bin");
        QVERIFY(h.wait_for([&] {
            return h.window->dl_state() == State::Transferring && QFileInfo(partial).size() > 0 &&
                   !h.window->record_path().isEmpty() && QFileInfo::exists(h.window->record_path());
        }));
        QVERIFY(h.window->isVisible());
        const QString record = h.window->record_path();

        exit->trigger();
        QVERIFY(!h.window->isVisible());
        h.close_window();

        QVERIFY(!QFileInfo::exists(record));
        QVERIFY(QFileInfo::exists(partial));
        QVERIFY(QFileInfo(partial).size() > 0);
        QVERIFY(QFileInfo(partial).size() < size);
        QVERIFY(!QFileInfo::exists(h.destination() + QStringLiteral("/big.bin")));
        QVERIFY(!tray.downloader());
    }
};

QTEST_MAIN(TrayExitTest)
#include "qtest_tray_exit.moc"
