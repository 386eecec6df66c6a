// The status bar's time left: from the bytes the connection's statistics say
// arrive, not from the bytes done (which jump when files are found complete);
// unknown once the statistics fall silent, known again when bytes come.
// What the counters cost the event loop: no wake-up of their own after a
// quiet interval, no layout of the main window for a text of the same size.
#include "window/VtdlStatusPanel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

class StatusPanelTest : public QObject {
    Q_OBJECT

private slots:
    void timeLeftFollowsTheBytesThatArrive()
    {
        QMainWindow window;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        qint64 ms = 0;
        VtdlStatusPanel panel([&] { return start.addMSecs(ms); }, &window);
        panel.create(&window);
        panel.download_started();
        VtdlDownloadEntryModel::Totals totals;
        totals.files_known = 1;
        totals.bytes_total = 10000;
        connect(&panel, &VtdlStatusPanel::totalsDue, &panel, [&] { panel.show_totals(totals, true, false, false); });
        const auto* label = window.findChild<QLabel*>(QStringLiteral("estimateLabel"));
        QVERIFY(label);
        const auto at = [&](qint64 when, quint64 done) {
            ms = when;
            totals.bytes_done = done;
            panel.show_totals(totals, true, false, false);
        };

        at(0, 0);
        QCOMPARE(label->text(), QStringLiteral("0%"));  // nothing known to arrive yet
        // Most of it found on disk at once, 100 bytes a second on the wire;
        // the first second, only partly covered by the transfer, says less.
        ms = 1000;
        panel.show_stat(0, 30);
        at(1000, 6000);
        QCOMPARE(label->text(), QStringLiteral("60%"));
        ms = 2000;
        panel.show_stat(0, 100);
        at(2000, 6000);
        QCOMPARE(label->text(), QStringLiteral("60%, 00:40 left"));

        // The statistics fall silent (a proxy that stopped answering).
        ms = 2000 + VtdlStatusPanel::kThroughputResetMs + 1;
        panel.throughput_timed_out();
        QTRY_COMPARE(label->text(), QStringLiteral("60%"));

        ms = 60000;
        panel.show_stat(0, 50);
        ms = 61000;
        panel.show_stat(0, 200);
        at(61000, 7000);
        QCOMPARE(label->text(), QStringLiteral("70%, 00:15 left"));
    }

    void countersCostNoWakeUpOrWindowLayoutOfTheirOwn()
    {
        QMainWindow window;
        VtdlStatusPanel panel([] { return QDateTime::currentDateTimeUtc(); }, &window);
        panel.create(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        VtdlDownloadEntryModel::Totals totals;
        totals.files_known = 3;
        totals.bytes_total = 3ull << 30;
        int due = 0;
        connect(&panel, &VtdlStatusPanel::totalsDue, &panel, [&] {
            ++due;
            panel.show_totals(totals, true, false, false);
        });
        // Layout requests that reach the main window, after the first
        // showing has settled the labels' sizes.
        struct LayoutCount : QObject {
            int n = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                n += e->type() == QEvent::LayoutRequest;
                return false;
            }
        } layouts;
        totals.bytes_done = 10ull << 20;
        panel.show_totals(totals, true, false, false);
        QTest::qWait(100);
        window.installEventFilter(&layouts);

        // After a quiet interval a change is due in the same turn.
        totals.bytes_done = 11ull << 20;
        panel.schedule_totals();
        QCoreApplication::processEvents();
        QCOMPARE(due, 1);
        // Within the interval changes are folded into one showing at its end.
        QElapsedTimer clock;
        clock.start();
        totals.bytes_done = 12ull << 20;
        panel.schedule_totals();
        panel.schedule_totals();
        QCoreApplication::processEvents();
        QCOMPARE(due, 1);
        QTRY_COMPARE(due, 2);
        QVERIFY(clock.elapsed() >= 50);
        const auto* data = window.findChild<QLabel*>(QStringLiteral("dataLabel"));
        QVERIFY(data->text().contains(QStringLiteral("12")));
        QTest::qWait(50);
        QCOMPARE(layouts.n, 0);

        // A text that needs more room still gets it.
        totals.files_known = 123456;
        panel.show_totals(totals, true, false, false);
        const auto* files = window.findChild<QLabel*>(QStringLiteral("filesLabel"));
        QCOMPARE(files->size(), files->sizeHint());
        QTRY_VERIFY(files->width() >= files->fontMetrics().horizontalAdvance(files->text()));
    }
};

QTEST_MAIN(StatusPanelTest)
#include "qtest_status_panel.moc"
