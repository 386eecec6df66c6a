// The auto-resume countdown on a clock the test moves: the seconds the
// status line shows, and when the time has come.
#include "window/VtdlAutoResumeCountdown.h"

#include <QSignalSpy>
#include <QTest>

class AutoResumeCountdownTest : public QObject {
    Q_OBJECT
private slots:
    // Seconds are rounded up: after 500 ms 179.5 s remain and 180 is shown, and after 179001 ms
    // the last 0.999 s still show as 1. At exactly 180000 ms the countdown is due.
    void secondsLeftAndDue_data()
    {
        QTest::addColumn<qint64>("afterMs");
        QTest::addColumn<bool>("due");
        QTest::addColumn<qint64>("left");
        QTest::newRow("at once") << qint64(0) << false << qint64(180);
        QTest::newRow("half a second") << qint64(500) << false << qint64(180);
        QTest::newRow("one second") << qint64(1000) << false << qint64(179);
        QTest::newRow("last second") << qint64(179001) << false << qint64(1);
        QTest::newRow("due") << qint64(180000) << true << qint64(180);
        QTest::newRow("late") << qint64(3600000) << true << qint64(180);
    }
    void secondsLeftAndDue()
    {
        QFETCH(qint64, afterMs);
        QFETCH(bool, due);
        QFETCH(qint64, left);
        const QDateTime start = QDateTime::currentDateTime();
        QDateTime now = start;
        // The countdown reads its time through the lambda, so assigning to now moves its clock.
        // The event loop does not run here, so no tick comes between.
        VtdlAutoResumeCountdown countdown(180, 1000, [&] { return now; }, nullptr);
        countdown.start();
        QVERIFY(countdown.is_running());
        now = start.addMSecs(afterMs);
        QCOMPARE(countdown.is_due(), due);
        // A due countdown keeps the seconds of its last tick before.
        QCOMPARE(countdown.seconds_left(), left);
    }

    // Uses the real clock with ticks every 10 ms. After stop() the 50 ms wait leaves room for
    // about five more, and none may arrive.
    void ticksUntilStopped()
    {
        VtdlAutoResumeCountdown countdown(180, 10, [] { return QDateTime::currentDateTime(); }, nullptr);
        QSignalSpy ticks(&countdown, &VtdlAutoResumeCountdown::ticked);
        countdown.start();
        QVERIFY(ticks.wait(1000));
        countdown.stop();
        QVERIFY(!countdown.is_running());
        const int seen = int(ticks.count());
        QTest::qWait(50);
        QCOMPARE(int(ticks.count()), seen);
    }

    void restartCountsFromTheStart()
    {
        const QDateTime start = QDateTime::currentDateTime();
        QDateTime now = start;
        VtdlAutoResumeCountdown countdown(180, 1000, [&] { return now; }, nullptr);
        countdown.start();
        now = start.addSecs(100);
        QVERIFY(!countdown.is_due());
        QCOMPARE(countdown.seconds_left(), qint64(80));
        countdown.stop();
        countdown.start();
        QCOMPARE(countdown.seconds_left(), qint64(180));
        // This is 200 s after the first start but only 100 s after the second. A countdown still
        // measuring from the first would be due, since 200 exceeds 180.
        now = start.addSecs(200);
        QVERIFY(!countdown.is_due());
    }
};

QTEST_MAIN(AutoResumeCountdownTest)
#include "qtest_auto_resume_countdown.moc"
