// The status bar's time left: known while bytes arrive, unknown once they
// stop without the download being suspended, known again when they resume.
#include "window/VtdlStatusPanel.h"

#include <QLabel>
#include <QMainWindow>
#include <QTest>

class StatusPanelTest : public QObject {
    Q_OBJECT

private slots:
    void timeLeftGoesUnknownWithoutData()
    {
        QMainWindow window;
        const QDateTime start = QDateTime::currentDateTimeUtc();
        qint64 ms = 0;
        VtdlStatusPanel panel([&] { return start.addMSecs(ms); }, &window);
        panel.create(&window);
        panel.download_started();
        VtdlDownloadEntryModel::Totals totals;
        totals.filesKnown = 1;
        totals.bytesTotal = 10000;
        connect(&panel, &VtdlStatusPanel::totalsDue, &panel, [&] { panel.show_totals(totals, true, false, false); });
        const auto* label = window.findChild<QLabel*>(QStringLiteral("estimateLabel"));
        QVERIFY(label);
        const auto at = [&](qint64 when, quint64 done) {
            ms = when;
            totals.bytesDone = done;
            panel.show_totals(totals, true, false, false);
        };

        at(0, 0);
        at(1000, 1000);
        QCOMPARE(label->text(), QStringLiteral("10%, 00:09 left"));
        // Timers fire late under load, never early.
        QTest::qWait(VtdlStatusPanel::kEstimateStaleMs / 3);
        QCOMPARE(label->text(), QStringLiteral("10%, 00:09 left"));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("10%"), VtdlStatusPanel::kEstimateStaleMs * 3);

        at(60000, 2000);
        at(61000, 3000);
        QCOMPARE(label->text(), QStringLiteral("30%, 00:07 left"));
    }
};

QTEST_MAIN(StatusPanelTest)
#include "qtest_status_panel.moc"
