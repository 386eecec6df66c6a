// The sequential operation queue on its real worker thread.
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "support_log_capture.h"
#include "support_test_operation.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <stdexcept>
#include <thread>

// QTest runs the private slots as separate cases. Where a lambda keeps the worker busy, it polls
// an atomic or is_abandoned() and holds references to locals of the slot, so the worker must have
// ended before the slot returns.
class QueueTest : public QObject {
    Q_OBJECT

private slots:
    void refusesWhileRunningAndFillsConflict()
    {
        LogCapture log;
        VtdlSessionSequentialOperationQueue queue;
        std::atomic<bool> release{false};
        auto* first = new TestOperation(QStringLiteral("open"), [&](TestOperation&) {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        QVERIFY(queue.registerOperation(first));
        // `runs` is raised before the work function is called, so 1 means the worker is inside
        // exec() and stays there until `release` is set.
        QTRY_COMPARE(first->runs.load(), 1);

        TestOperation second(QStringLiteral("list"));
        // The refused operation is on the stack and stays the test's own; the refusal leaves the
        // blocker's name, description and creation time in it.
        QVERIFY(!queue.registerOperation(&second));
        QCOMPARE(second.conflict_name(), QStringLiteral("open"));
        QCOMPARE(second.conflict_description(), QStringLiteral("Test open"));
        QCOMPARE(second.conflict_created(), first->created());
        const QString refusal = QStringLiteral("vtdl::sess_seqop_q::reg_op skipped [cannot_reg, this=list (%1), "
                                               "other=open (%2)].")
                                    .arg(second.sequence())
                                    .arg(first->sequence());
        QVERIFY2(log.contains(refusal), qPrintable(log.lines().join('\n')));
        // Sequence numbers are compared as 16 bits while the sum is an int, so the cast makes
        // 65535 + 1 come out as 0.
        QCOMPARE(second.sequence(), quint16(first->sequence() + 1));

        // An operation named "touch" does not block registration.
        TestOperation touch(QStringLiteral("touch"));
        QVERIFY(second.can_register_with(&touch));
        QVERIFY(!second.can_register_with(first));
        // The lambda of `first` looks at nothing but this flag, so it has to be set before join(),
        // or the worker would never leave exec().
        release.store(true);
        queue.stop();
        queue.join();
    }

    void registrationSucceedsAfterAnException()
    {
        VtdlSessionSequentialOperationQueue queue;
        // QPointer turns null when the object is deleted, which is how the test sees the queue
        // dispose of it. The throw skips the last line of TestOperation::exec(), so `finished`
        // stays false and the queue must get on without it.
        QPointer<TestOperation> thrower =
            new TestOperation(QStringLiteral("list"), [](TestOperation&) { throw std::runtime_error("boom"); });
        QVERIFY(queue.registerOperation(thrower));
        // Popped and deleted later on its own (this) thread.
        QTRY_VERIFY(thrower.isNull());
        // Counted outside the operation: once run, it is deleted later on
        // this thread, so it cannot be asked afterwards.
        std::atomic<int> next_runs{0};
        auto* next = new TestOperation(QStringLiteral("close"), [&](TestOperation&) { ++next_runs; });
        QVERIFY(queue.registerOperation(next));
        QTRY_COMPARE(next_runs.load(), 1);
        queue.stop();
        queue.join();
        // After the stop nothing is accepted. The refused operation has the queue as its parent,
        // which deletes it.
        QVERIFY(!queue.registerOperation(new TestOperation(QStringLiteral("late"), {}, true, &queue)));
    }

    void stopWhileIdleEndsWithinOnePollStep()
    {
        LogCapture log;
        VtdlSessionSequentialOperationQueue queue;
        // Waiting for this line puts the worker in its fetch before the clock starts; otherwise
        // the stop could come before the thread got that far.
        QTRY_VERIFY(log.contains(QStringLiteral("vtdl::sess_seqop_q::fetch_op ...")));
        QElapsedTimer timer;
        timer.start();
        queue.stop();
        queue.join();
        QVERIFY2(timer.elapsed() < 40, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(queue.has_finished());
        QVERIFY(log.contains(QStringLiteral("vtdl::sess_seqop_q::fetch_op skipped [stopped].")));
        QVERIFY(log.contains(QStringLiteral("vtdl::sess_seqop_q::run done.")));
    }

    // The stop without a join: the caller is told on its own thread once
    // the worker has ended, after the running operation let go, and also
    // when it had ended already; a context that is gone is not called.
    void stopReportsTheWorkersEndOnTheCallersThread()
    {
        auto* queue = new VtdlSessionSequentialOperationQueue;
        std::atomic<bool> release{false};
        auto* op = new TestOperation(QStringLiteral("download"), [&](TestOperation&) {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        QVERIFY(queue->registerOperation(op));
        QTRY_COMPARE(op->runs.load(), 1);
        int calls = 0;
        QThread* called_on = nullptr;
        QElapsedTimer timer;
        timer.start();
        queue->stop(this, [&] {
            ++calls;
            called_on = QThread::currentThread();
            // A failing QVERIFY returns from the lambda alone, and the delete below is then
            // skipped.
            QVERIFY(queue->has_finished());
            delete queue;  // allowed from the report
        });
        QVERIFY(timer.elapsed() < 20);  // no join
        // qWait runs the event loop, so a report posted too early would be delivered here and
        // counted.
        QTest::qWait(50);
        QCOMPARE(calls, 0);  // the operation still runs
        release.store(true);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(called_on, QThread::currentThread());

        VtdlSessionSequentialOperationQueue ended;
        ended.stop();
        ended.join();
        int late = 0;
        ended.stop(this, [&] { ++late; });
        QCOMPARE(late, 0);  // queued, never called inside stop
        QTRY_COMPARE(late, 1);

        VtdlSessionSequentialOperationQueue orphaned;
        auto* context = new QObject;
        int orphan_calls = 0;
        orphaned.stop(context, [&] { ++orphan_calls; });
        // No event loop runs between the stop and this delete, so the report cannot have been
        // delivered yet; the qWait below gives a wrong one time to show up.
        delete context;
        orphaned.join();
        QTest::qWait(30);
        QCOMPARE(orphan_calls, 0);
    }

    void unregisterForegroundRules()
    {
        LogCapture log;
        VtdlSessionSequentialOperationQueue queue;
        TestOperation background(QStringLiteral("open"));
        QVERIFY(!queue.unregisterForegroundOperation(&background));
        TestOperation foreground(QStringLiteral("fg"), {}, false);
        QVERIFY(!queue.unregisterForegroundOperation(&foreground));
        QVERIFY(log.contains(QStringLiteral("vtdl::sess_seqop_q::unreg_fg_op skipped [not_found].")));
        // From here the queue knows an object on this stack, so it is unregistered before the slot
        // returns. While it is registered `background` may not perform; once it is removed, it
        // may.
        QVERIFY(queue.registerOperation(&foreground));
        QVERIFY(!queue.canPerformOperationAsForeground(&background));
        QVERIFY(queue.unregisterForegroundOperation(&foreground));
        QVERIFY(queue.canPerformOperationAsForeground(&background));
        QVERIFY(!queue.registerOperation(nullptr));
        queue.stop();
        queue.join();
    }

    void waitForFinishedGivesUpAfterHalfASecond()
    {
        TestOperation never(QStringLiteral("open"));
        QElapsedTimer timer;
        timer.start();
        // The operation was not registered, so nothing sets `finished` and the wait runs to its
        // limit; the accepted window is 500 to 559 ms.
        never.wait_for_finished();
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= 500 && elapsed < 560, qPrintable(QString::number(elapsed)));

        never.finished.store(true);
        timer.restart();
        never.wait_for_finished();
        QVERIFY(timer.elapsed() < 16);
    }

    void stopReleasesAnOperationWaitingForTheUser()
    {
        VtdlSessionSequentialOperationQueue queue;
        std::atomic<bool> waiting{false};
        auto* op = new TestOperation(QStringLiteral("list"), [&](TestOperation& self) {
            waiting.store(true);
            // There is no release flag here: the loop ends only through is_abandoned(), so join()
            // returns only if stop() brings that about.
            while (!self.is_abandoned())
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
        });
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY(waiting.load());
        QVERIFY(!op->is_abandoned());
        queue.stop();
        QElapsedTimer timer;
        // Started after stop(), so join() alone is timed; the loop may need one 16 ms sleep to
        // notice.
        timer.start();
        queue.join();
        QVERIFY(timer.elapsed() < 100);
    }

    void ownerDeletedWhileRunningWaitsForTheWorker()
    {
        VtdlSessionSequentialOperationQueue queue;
        auto* owner = new QObject;
        std::atomic<bool> waiting{false};
        std::atomic<bool> destroyed{false};
        std::atomic<bool> exec_ended_before_destruction{false};
        auto* op = new TestOperation(
            QStringLiteral("open"),
            [&](TestOperation& self) {
                waiting.store(true);
                while (!self.is_abandoned())
                    std::this_thread::sleep_for(std::chrono::milliseconds(16));
                // Holds exec() open for 30 ms past the abandon. A destructor that did not wait
                // would set `destroyed` in that gap, and the next line would then store false.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                exec_ended_before_destruction.store(!destroyed.load());
            },
            true, owner);
        op->destroyed_flag = &destroyed;
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY(waiting.load());
        delete owner;  // deletes the running operation
        QVERIFY(destroyed.load());
        QVERIFY(exec_ended_before_destruction.load());
        queue.stop();
        queue.join();
    }
};

QTEST_MAIN(QueueTest)
#include "qtest_queue.moc"
