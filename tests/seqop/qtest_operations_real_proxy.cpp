// The session operations on a real queue, with a real facade over the staged
// proxy. Skipped only while the proxy has not been built.
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpFileSystemStart.h"
#include "seqop/VtdlCloseOperation.h"
#include "seqop/VtdlDownloadOperation.h"
#include "seqop/VtdlListOperation.h"
#include "seqop/VtdlModifySpeedLimitOpeartion.h"
#include "seqop/VtdlOpenOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"
#include "support_log_capture.h"
#include "support_real_proxy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <unistd.h>

using fstest::RealSession;

namespace {

// The proxy this test process started (its only zrp-terminal-proxy child).
pid_t proxyChild()
{
    // The parent pid is compared as text, because the fields of a stat file are text too.
    const QString self = QString::number(getpid());
    // Walks the process table, since the caller may not have been handed a pid. Entries such as
    // "." and "self" fail toInt and are passed over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the directory listing and this open, so a failed open just
        // moves on to the next entry.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        // The process name stands in parentheses and may itself hold spaces or a ")", so the split
        // starts after the last one. From "812 (zrp-terminal-pr) S 700 ..." the text after close +
        // 2 is "S 700 ...", which makes fields[0] the state and fields[1] the parent pid.
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        // The kernel keeps only 15 characters of a process name, so zrp-terminal-proxy shows up as
        // "zrp-terminal-pr". A child that has been forked but has not yet executed the proxy still
        // bears this process's name and does not match.
        if (fields.size() > 1 && fields[1] == self && text.contains(QStringLiteral("(zrp-terminal-pr")))
            return entry.toInt();
    }
    // Callers must test for > 0 before they signal the result: kill with pid -1 addresses every
    // process the user may signal.
    return -1;
}

// An unreadable file yields "(missing)" and not an empty array, so a comparison can tell an absent
// file from an empty one and the failure text shows which it was.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

// Each case builds a RealSession and one or two queues, registers operations and then waits in an
// event loop. The operations work on a queue's worker thread and their signals are received by
// this object, so they are delivered on the test's thread while a wait runs. The recorders turn
// them into strings in `events`, which therefore needs no lock. Cases that use queues end with
// stop, which releases whatever the worker waits for, followed by join or a callback.
class OperationsRealProxy : public QObject {
    Q_OBJECT

    QStringList events;

    // An empty path from the support code means that there is no staged proxy to run.
    bool skipWithoutProxy()
    {
        return fstest::stagedProxyPath().empty();
    }

    // Writes every signal of an open operation into `events` in order of arrival and gives the
    // final confirmation. It leaves the host-key question unanswered: a case that expects it must
    // connect an answer of its own.
    void recordOpen(VtdlOpenOperation* op)
    {
        connect(op, &VtdlOpenOperation::hostnameResolving, this, [this] { events << "hostnameResolving"; });
        connect(op, &VtdlOpenOperation::connecting, this, [this] { events << "connecting"; });
        connect(op, &VtdlOpenOperation::connectionNegotiated, this, [this] { events << "connectionNegotiated"; });
        connect(op, &VtdlOpenOperation::knownHostRequested, this, [this] { events << "knownHostRequested"; });
        connect(op, &VtdlOpenOperation::sessionNegotiated, this, [this] { events << "sessionNegotiated"; });
        connect(op, &VtdlOpenOperation::authenticating, this, [this] { events << "authenticating"; });
        connect(op, &VtdlOpenOperation::authenticationNegotiated, this,
                [this] { events << "authenticationNegotiated"; });
        // The flag is formatted as a number, so the entry reads "finished:1" or "finished:0".
        connect(op, &VtdlOpenOperation::finished, this,
                [this](bool connected) { events << QStringLiteral("finished:%1").arg(connected); });
        // The entry is added before the confirmation, so a case that sees "openPerformed" knows
        // that the operation is about to leave the queue, not that it has left it.
        connect(op, &VtdlOpenOperation::openPerformed, this, [this](VtdlOpenOperation* o) {
            events << "openPerformed";
            o->onConfirmed();
        });
        // The disconnected flag comes last, as in "exception:title:message:1", so that a case can
        // test it by the end of the string whatever the message holds.
        connect(op, &VtdlSessionSequentialOperation::fileSystemExceptionThrown, this,
                [this](const QString& title, const QString& message, bool disconnected) {
                    events << QStringLiteral("exception:%1:%2:%3").arg(title, message).arg(disconnected);
                });
    }

    // Connects through an open operation on `queue`; true when connected.
    bool openOn(VtdlSessionSequentialOperationQueue& queue, RealSession& s)
    {
        // The facade has to exist before the operation is built, as the operation takes the bare
        // pointer from s.facade. The session must therefore outlive the work on the queue.
        s.create();
        // With true the operation accepts the host key without asking, so a helper that has no
        // answer connected does not get stuck on the question.
        auto* op = new VtdlOpenOperation(s.facade.get(), true, this);
        recordOpen(op);
        if (!queue.registerOperation(op))
            return false;
        // An exception ends the wait too, so a failed connect is reported at once and not after 15
        // seconds. The events are joined first because an exception entry also carries its title
        // and message and cannot be matched as a whole.
        if (!QTest::qWaitFor([&] { return events.contains("openPerformed") || events.join(' ').contains("exception"); },
                             15000))
            return false;
        // Both entries are needed: "openPerformed" also follows a refused connect, where the flag
        // is "finished:0".
        return events.contains("finished:1") && events.contains("openPerformed");
    }

    // The previous operation leaves the queue just after its last signal.
    static bool registerWhenFree(VtdlSessionSequentialOperationQueue& queue, VtdlSessionSequentialOperation* op)
    {
        // Registration itself is the test for a free queue. A refused attempt leaves `op` with the
        // caller and is repeated, and qWaitFor stops at the first success, so the operation is not
        // registered twice.
        return QTest::qWaitFor([&] { return queue.registerOperation(op); }, 5000);
    }

    // Registers `op` once `queue` is free and waits up to `timeout` ms for
    // its `performed` signal; true when it came.
    template <class Operation, class Signal>
    bool performOn(VtdlSessionSequentialOperationQueue& queue, Operation* op, Signal performed, int timeout = 5000)
    {
        // The flag is shared with the slot because the connection outlives this call. If the wait
        // times out and the signal comes later, the slot still writes to valid memory.
        const auto done = std::make_shared<bool>(false);
        // The connection is made before the registration, as the worker may emit the signal as
        // soon as it has the operation.
        connect(op, performed, this, [done] { *done = true; });
        // The two waits have separate limits: up to 5000 ms for the queue to become free, then up
        // to `timeout` for the signal.
        return registerWhenFree(queue, op) && QTest::qWaitFor([&] { return *done; }, timeout);
    }

    // Records a download the way recordOpen records a connect, and confirms its end. File events
    // carry the name, as in "started:dir/three", so that a case can tell the files apart.
    void recordDownload(VtdlDownloadOperation* op)
    {
        connect(op, &VtdlDownloadOperation::recordingPathNotified, this,
                [this](const QString& path) { events << "record:" + path; });
        connect(op, &VtdlDownloadOperation::transferStarted, this,
                [this](const QString& name) { events << "started:" + name; });
        connect(op, &VtdlDownloadOperation::transferCompleted, this,
                [this](const QString& name) { events << "file_completed:" + name; });
        // The reason is written in base 16 without a prefix, so a reason of 26 gives
        // "file_failed:name:1a".
        connect(op, &VtdlDownloadOperation::transferFailed, this,
                [this](const QString& name, ushort reason) {
                    events << QStringLiteral("file_failed:%1:%2").arg(name).arg(reason, 0, 16);
                });
        connect(op, &VtdlDownloadOperation::aborted, this,
                [this] { events << "aborted"; });
        connect(op, &VtdlDownloadOperation::disconnected, this,
                [this] { events << "disconnected"; });
        connect(op, &VtdlDownloadOperation::completed, this,
                [this] { events << "completed"; });
        connect(op, &VtdlDownloadOperation::failed, this,
                [this] { events << "failed"; });
        // Only notes the question and gives no answer. Cases that answer disconnect this slot
        // first and record the question themselves, or it would be counted twice.
        connect(op, &VtdlDownloadOperation::overwriteConfirmationRequested, this, [this] { events << "overwrite?"; });
        // onFinished gives the download its closing confirmation, after the entry is in the list.
        connect(op, &VtdlDownloadOperation::downloadPerformed, this, [this](VtdlDownloadOperation* o) {
            events << "downloadPerformed";
            o->onFinished();
        });
        // Unlike the open recorder this one drops the title, so an entry reads
        // "exception:message:1".
        connect(op, &VtdlSessionSequentialOperation::fileSystemExceptionThrown, this,
                [this](const QString&, const QString& message, bool disconnected) {
                    events << QStringLiteral("exception:%1:%2").arg(message).arg(disconnected);
                });
    }

    // A download of `sources` into the server's destination, its signals
    // recorded from an empty event list on.
    VtdlDownloadOperation* newDownload(RealSession& s, const QStringList& sources)
    {
        // Clearing here means that later checks cannot be met by events of the connect or of an
        // earlier download. Anything still needed from the list, such as a record path, must be
        // copied out before this call.
        events.clear();
        auto* op = new VtdlDownloadOperation(s.facade.get(), this);
        // The recorder is connected before the caller can add slots of its own, so for one signal
        // the event is in the list before the caller's slot reacts to it.
        recordDownload(op);
        for (const QString& source : sources)
            op->add_source(source);
        op->set_destination(s.server.destination());
        return op;
    }

    QStringList connectSequence() const
    {
        return events.filter(QRegularExpression(QStringLiteral("^(?!exception)")));
    }

private slots:
    // Every case drives the staged proxy.
    void init()
    {
        // Qt Test runs this before each case and each data row on the same object, so the list
        // would otherwise carry over from one to the next.
        events.clear();
        if (skipWithoutProxy())
            QSKIP("zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR");
    }

    void successfulConnectSignalsInOrder()
    {
        // Created first so that the log lines of the whole session, from the creation of the
        // facade on, are captured.
        LogCapture log;
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.create();
        // With false the host key is put to the user, which is what brings "knownHostRequested"
        // into the sequence.
        auto* op = new VtdlOpenOperation(s.facade.get(), false, this);
        recordOpen(op);
        // The operation is its own receiver and was created on this thread, so the answer is given
        // from here while the worker waits for it.
        connect(op, &VtdlOpenOperation::knownHostRequested, op, [op] { op->onKnownHostResponded(true); });
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("openPerformed"), 15000);
        // The whole list is compared, so a missing, repeated or misplaced signal fails, and so
        // does an exception entry.
        QCOMPARE(events, (QStringList{"hostnameResolving", "connecting", "connectionNegotiated", "knownHostRequested",
                                      "sessionNegotiated", "authenticating", "authenticationNegotiated", "finished:1",
                                      "openPerformed"}));
        QVERIFY(s.facade->list_cmd_options() == fs::VtfsZrpFileSystem::kUnixListOptions);
        queue.stop();
        queue.join();
        // The log is read after join, when the worker can add no more lines. The session name must
        // not appear in it in any letter case.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains(s.server.settings.session, Qt::CaseInsensitive), qPrintable(line));
    }

    void ignoreKnownHostAsksNothing()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        QVERIFY(openOn(queue, s));
        // openOn passes true for the host key, so the connect succeeds without the question having
        // been raised.
        QVERIFY(!events.contains("knownHostRequested"));
        queue.stop();
        queue.join();
    }

    void refusedHostKeyEndsUnconnected()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.create();
        auto* op = new VtdlOpenOperation(s.facade.get(), false, this);
        recordOpen(op);
        // The answer is no. The operation still runs to its end, with "finished:0" followed by
        // "openPerformed", and not into an exception that the wait below would miss.
        connect(op, &VtdlOpenOperation::knownHostRequested, op, [op] { op->onKnownHostResponded(false); });
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("openPerformed"), 15000);
        QVERIFY(events.contains("knownHostRequested"));
        QVERIFY(events.contains("finished:0"));
        QVERIFY(!events.contains("finished:1"));
        QCOMPARE(events.last(), QStringLiteral("openPerformed"));
        queue.stop();
        queue.join();
    }

    void unansweredHostKeyEndsWhenTheQueueStops()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.create();
        auto* op = new VtdlOpenOperation(s.facade.get(), false, this);
        recordOpen(op);
        QVERIFY(queue.registerOperation(op));
        // Waiting for the question makes sure that the worker is inside the wait for an answer
        // when the queue is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("knownHostRequested"), 15000);
        queue.stop();
        // Started after stop, so that it measures just how long join has to wait for the worker to
        // leave the question.
        QElapsedTimer timer;
        timer.start();
        queue.join();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        // Signals from the worker are queued to this thread. Running the event loop briefly
        // delivers those still pending, without which the check below could pass too early.
        QTest::qWait(50);
        QVERIFY(!events.contains("finished:1"));
    }

    // The host-key question is open and nobody answers; the proxy then
    // ends in one of these ways. The wait for the answer ends at once, the
    // connect fails and the queue's worker is free again.
    void unansweredHostKeyEndsWhenTheProxyEnds_data()
    {
        // Each value picks a branch in the case itself. Anything other than "killed" and "stopped"
        // takes the last one, the plain close request.
        QTest::addColumn<QString>("how");
        QTest::newRow("killed") << QStringLiteral("killed");
        QTest::newRow("stopped, then released") << QStringLiteral("stopped");
        QTest::newRow("close requested") << QStringLiteral("close");
    }

    void unansweredHostKeyEndsWhenTheProxyEnds()
    {
        QFETCH(QString, how);
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.create();
        // The pid is read while the proxy is surely there, and the branches below signal it
        // directly.
        const pid_t proxy = s.facade->proxy_pid();
        QVERIFY(proxy > 0);
        auto* op = new VtdlOpenOperation(s.facade.get(), false, this);
        recordOpen(op);
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("knownHostRequested"), 15000);
        // Runs from before the proxy is ended, so the 100 ms pause of the stopped row counts
        // towards the limit checked below.
        QElapsedTimer timer;
        timer.start();
        if (how == QLatin1String("killed")) {
            ::kill(proxy, SIGKILL);
        } else if (how == QLatin1String("stopped")) {
            ::kill(proxy, SIGSTOP);
            // A stopped process keeps its end of the pipe open, so this request alone brings no
            // reply and no broken link.
            s.facade->request_close();
            // The stopped proxy answers nothing, so the link is cut, as
            // the facade's release does after its deadline.
            QTest::qWait(100);
            ::kill(proxy, SIGKILL);
        } else {
            s.facade->request_close();
            // The release of the wait is enough: the refusal reaches the
            // proxy, which ends the connect.
        }
        bool ended = false;
        // This form of stop reports through a callback and does not block, so the test's event
        // loop keeps running while the worker winds down. The callback coming at all shows that
        // the worker left the unanswered question.
        queue.stop(this, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        // The requirement is 3000 ms. The 5000 ms above only bounds the wait, so that a slow end
        // fails here with the measured time.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!events.contains("finished:1"));
    }

    // A connected facade whose proxy is stopped (SIGSTOP) is released
    // without blocking: the release kills the proxy after its deadline,
    // reaps it and then reports, on this thread.
    void asyncReleaseKillsAStoppedProxy()
    {
        RealSession s;
        s.create_connected();
        // Read before the release, because the facade is moved away there and s.facade is empty
        // afterwards.
        const pid_t proxy = s.facade->proxy_pid();
        QVERIFY(proxy > 0);
        ::kill(proxy, SIGSTOP);
        bool released = false;
        QElapsedTimer timer;
        timer.start();
        fs::VtfsZrpFileSystem::release_async(std::move(s.facade), this, [&] { released = true; },
                                             std::chrono::milliseconds(300));
        QVERIFY(timer.elapsed() < 50);  // the caller never waits
        QTRY_VERIFY_WITH_TIMEOUT(released, 5000);
        // With a deadline of 300 ms a report before 250 ms would mean that the proxy was not given
        // its time. The 50 ms between them allow for timer tolerance.
        QVERIFY(timer.elapsed() >= 250);
        // Signal 0 sends nothing and only looks the pid up. A killed process that has not been
        // reaped would still be found, so a failure proves the reaping as well as the end.
        QVERIFY(::kill(proxy, 0) != 0);  // reaped: the pid names nothing
    }

    // A live proxy ends by itself after the normal close, well before the
    // deadline.
    void asyncReleaseOfALiveSessionEndsTheProxy()
    {
        RealSession s;
        s.create_connected();
        const pid_t proxy = s.facade->proxy_pid();
        bool released = false;
        QElapsedTimer timer;
        timer.start();
        fs::VtfsZrpFileSystem::release_async(std::move(s.facade), this, [&] { released = true; },
                                             std::chrono::seconds(3));
        QTRY_VERIFY_WITH_TIMEOUT(released, 5000);
        // The limit lies below the 3 second deadline, so passing it shows that the proxy ended on
        // its own and was not killed when the time ran out.
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(::kill(proxy, 0) != 0);
    }

    // The facade is made on a thread of its own; a proxy that never opens
    // its pipe is called off at once by cancel, which kills it.
    void startOfAProxyWithoutPipeIsCancelledAtOnce()
    {
        RealSession s;
        // Must be set before the start, so that the proxy finds the fault when it comes up and
        // does not open its pipe.
        s.server.set_faults(QStringLiteral("no-pipe\n"));
        // A child process inherits the environment as it is when it is started, so this has to
        // come before begin.
        qputenv("ZRP_SERVER_ROOT", s.server.root().toLocal8Bit());
        QString password;
        QFile key;
        s.configuration.just_connect(s.server.settings, QStringLiteral("files.example.com"), QString(), password, key);
        bool done = false, cancelled = false, got_facade = false;
        QElapsedTimer timer;
        timer.start();
        // The returned handle is kept because cancel is called on it. The callback writes to
        // locals of this case, which is why the case waits for it before it returns.
        auto start = fs::VtfsZrpFileSystemStart::begin(
            fstest::stagedProxyPath(), u"VormelTessalyDownloader", u"Tessaly_Downloader", &s.configuration,
            &s.session_handler, this,
            [&](std::shared_ptr<fs::VtfsZrpFileSystem> facade, std::optional<fs::VtfsFileSystemException>, bool c) {
                done = true;
                cancelled = c;
                got_facade = facade != nullptr;
            });
        QVERIFY(timer.elapsed() < 50);  // the caller never waits
        // No facade exists yet that could name the pid, so the child is looked up in the process
        // table until the starting thread has launched it.
        QTRY_VERIFY_WITH_TIMEOUT(proxyChild() > 0, 5000);
        const pid_t proxy = proxyChild();
        // The start must still be pending after a while. Without this check a start that had
        // already failed by itself would look like a quick cancel.
        QTest::qWait(200);
        QVERIFY(!done);
        // Restarted so that only the time from cancel to the callback is measured, without the
        // launch and the pause.
        timer.restart();
        start->cancel();
        // A cancelled start reports through the same callback, with the cancelled flag set and no
        // facade.
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(cancelled);
        QVERIFY(!got_facade);
        QVERIFY(::kill(proxy, 0) != 0);
    }

    // Without a cancel the start delivers the facade, connected later as usual.
    void startDeliversAFacade()
    {
        RealSession s;
        // As this case does not go through s.create(), the environment and the configuration are
        // prepared by hand before the start.
        qputenv("ZRP_SERVER_ROOT", s.server.root().toLocal8Bit());
        QString password;
        QFile key;
        s.configuration.just_connect(s.server.settings, QStringLiteral("files.example.com"), QString(), password, key);
        std::shared_ptr<fs::VtfsZrpFileSystem> made;
        bool done = false;
        auto start = fs::VtfsZrpFileSystemStart::begin(
            fstest::stagedProxyPath(), u"VormelTessalyDownloader", u"Tessaly_Downloader", &s.configuration,
            &s.session_handler, this,
            [&](std::shared_ptr<fs::VtfsZrpFileSystem> facade, std::optional<fs::VtfsFileSystemException> failure,
                bool) {
                done = true;
                made = facade;
                // QVERIFY in a lambda returns from the lambda only. As the results are stored
                // first, the wait outside still ends at once when there was a failure.
                QVERIFY(!failure);
            });
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(made);
        // The start delivers a facade that is not connected yet. This call returns with the
        // outcome already in s.connection, as the next line relies on.
        made->connect(&s.connection);
        QVERIFY(s.connection.connected);
        made->close();
    }

    void probeFailureAfterFinished()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.create();
        auto* op = new VtdlOpenOperation(s.facade.get(), true, this);
        recordOpen(op);
        // On the worker, between finished and the probe: the proxy goes away.
        connect(
            op, &VtdlOpenOperation::finished, op,
            [](bool connected) {
                // The direct connection runs this on the worker, inside the emission of
                // `finished`, so the proxy is gone before the operation goes on to its probe. A
                // queued slot would run at some later time on the test's thread and could miss
                // that gap.
                const pid_t child = proxyChild();
                // The test for > 0 keeps the -1 of a failed lookup away from kill.
                if (connected && child > 0)
                    ::kill(child, SIGKILL);
            },
            Qt::DirectConnection);
        QVERIFY(queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.join(' ').contains("exception"), 15000);
        // Gives a wrongly sent "openPerformed" time to arrive, so that the checks on the last
        // entry and on its absence mean something.
        QTest::qWait(100);
        QCOMPARE(events.first(), QStringLiteral("hostnameResolving"));
        QVERIFY(events.contains("finished:1"));
        QVERIFY(events.last().startsWith(QStringLiteral("exception:Session error:")));
        // The trailing 1 is the disconnected flag: the loss of the proxy is reported as a lost
        // session, although the connect itself had finished with "finished:1".
        QVERIFY2(events.last().endsWith(QStringLiteral(":1")), qPrintable(events.last()));
        QVERIFY(!events.contains("openPerformed"));
        queue.stop();
        queue.join();
    }

    void listingWithFilesAndADirectory()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        s.server.add_file(QStringLiteral("report.pdf"), 1234);
        s.server.add_file(QStringLiteral("photos/a.jpg"), 10);
        s.server.add_file(QStringLiteral(".hidden"), 10);
        // The link is relative and its target text, "report.pdf", has 10 characters.
        QVERIFY(QFile::link(QStringLiteral("report.pdf"), s.server.session() + QStringLiteral("/shortcut")));
        QVERIFY(openOn(queue, s));

        auto* op = new VtdlListOperation(s.facade.get(), this);
        QStringList walked;
        QString base;
        connect(op, &VtdlListOperation::listPerformed, this, [&](VtdlListOperation* o) {
            // Everything needed is copied out before onConfirmed, because the confirmation lets
            // the queue delete the operation together with its list.
            base = o->listed_files().base_path();
            o->listed_files().rewind();
            while (o->listed_files().has_next()) {
                const VtdlListedFile* f = o->listed_files().next();
                walked << QStringLiteral("%1:%2:%3").arg(f->name()).arg(f->size()).arg(f->is_dir());
            }
            o->onConfirmed();
        });
        // Turns null when the operation is destroyed, which lets the case see the deletion without
        // touching freed memory.
        QPointer<VtdlListOperation> guard(op);
        // The open operation may not have left the queue yet, so a single registration could be
        // refused.
        QVERIFY(registerWhenFree(queue, op));
        QTRY_VERIFY_WITH_TIMEOUT(!walked.isEmpty(), 10000);
        QCOMPARE(base, QStringLiteral("/session"));
        // The entries are name:size:is_dir. The directory appears as one entry without its
        // content, and the hidden file is left out. The link shows 10, the length of its target
        // text, and not the 1234 bytes of the file it points to.
        QCOMPARE(walked, (QStringList{"photos:4096:1", "report.pdf:1234:0", "shortcut:10:0"}));
        QTRY_VERIFY(guard.isNull());  // popped and deleted after the confirmation
        queue.stop();
        queue.join();
    }

    void unconfirmedListingEndsWhenTheQueueStops()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        QVERIFY(openOn(queue, s));
        auto* op = new VtdlListOperation(s.facade.get(), this);
        // Nothing is connected that calls onConfirmed, so after this signal the listing keeps the
        // queue occupied.
        QVERIFY(performOn(queue, op, &VtdlListOperation::listPerformed, 10000));
        // It lives on the stack without a parent, which works because the registration is refused
        // and the queue does not take it over.
        VtdlCloseOperation refused(s.facade.get(), nullptr);
        QVERIFY(!queue.registerOperation(&refused));
        // The refused operation learns the name of the one that holds the queue.
        QCOMPARE(refused.conflict_name(), QStringLiteral("list"));
        queue.stop();
        QElapsedTimer timer;
        timer.start();
        queue.join();
        // The only thing left to wait for is the confirmation, which stop releases, so join has to
        // return almost at once.
        QVERIFY(timer.elapsed() < 200);
    }

    void downloadOfThreeItemsInOneCopy()
    {
        LogCapture log;
        VtdlSessionSequentialOperationQueue session_queue;
        // The download has a queue of its own, so it neither waits for nor blocks the operations
        // of the session, though both use the same facade.
        VtdlSessionSequentialOperationQueue download_queue;
        RealSession s;
        s.server.add_file(QStringLiteral("one"), 1000);
        s.server.add_file(QStringLiteral("two"), 2000);
        s.server.add_file(QStringLiteral("dir/three"), 3000);
        QVERIFY(openOn(session_queue, s));
        auto* op = newDownload(s, {"one", "two", "dir"});
        QVERIFY(download_queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("downloadPerformed"), 15000);
        // The line is logged once per copy, so a count of 1 shows that the three sources went into
        // a single transfer and not into one each.
        QCOMPARE(log.lines().count(QStringLiteral("vtfs::fs::zrp_fs::copy_from ...")), 1);
        QVERIFY(events.contains("started:one"));
        QVERIFY(events.contains("started:two"));
        // A file inside a source directory is reported with its path relative to the session
        // folder.
        QVERIFY(events.contains("started:dir/three"));
        QCOMPARE(events.count("completed"), 1);
        QCOMPARE(events.last(), QStringLiteral("downloadPerformed"));
        QCOMPARE(QFileInfo(s.server.destination() + QStringLiteral("/dir/three")).size(), 3000);
        download_queue.stop();
        download_queue.join();
        session_queue.stop();
        session_queue.join();
    }

    void suspendAbortsAndResumeContinuesFromTheRecord()
    {
        VtdlSessionSequentialOperationQueue session_queue;
        VtdlSessionSequentialOperationQueue download_queue;
        RealSession s;
        s.server.add_file(QStringLiteral("first"), 64 * 1024);
        // At 2 MiB per second these 8 MiB take about 4 seconds, while the 64 KiB of the first file
        // pass in about 30 ms. That leaves ample time for the stop to arrive within the second
        // file.
        s.server.add_file(QStringLiteral("second"), 8 * 1024 * 1024);
        QVERIFY(openOn(session_queue, s));

        // A slow line, so that the suspend meets the second file.
        auto* limit = new VtdlModifySpeedLimitOpeartion(s.facade.get(), 2 * 1024 * 1024, QStringLiteral("2M"), this);
        // The limit has to be in force before the download is registered, so the case waits for
        // the operation to report it.
        QVERIFY(performOn(session_queue, limit, &VtdlModifySpeedLimitOpeartion::modifySpeedLimitPerformed));
        QVERIFY(s.configuration.speed_limit_text() == u"2M");

        auto* first = newDownload(s, {"first", "second"});
        // The stop is requested from the test's thread when the second file starts. By then the
        // first is complete, which the resume below depends on.
        connect(first, &VtdlDownloadOperation::transferStarted, this, [first](const QString& name) {
            if (name == QLatin1String("second"))
                first->request_stop();
        });
        // The path of the record is not known before the run; it is announced through
        // recordingPathNotified.
        QVERIFY(first->record_path().isEmpty());
        QVERIFY(download_queue.registerOperation(first));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("downloadPerformed"), 20000);
        QVERIFY2(events.contains("aborted"), qPrintable(events.join(' ')));
        QVERIFY(!events.contains("completed"));
        QVERIFY(!events.contains("failed"));
        const QStringList records = events.filter(QRegularExpression(QStringLiteral("^record:")));
        QCOMPARE(records.size(), 1);
        // Drops the 7 characters of "record:". This must happen before the next newDownload, which
        // empties the list.
        const QString record = records.first().mid(7);

        // Unlimited again, and resume with the record: the first file is
        // skipped as complete (no overwrite question), the second finishes.
        auto* unlimited = new VtdlModifySpeedLimitOpeartion(s.facade.get(), 0, QStringLiteral("Unlimited"), this);
        QVERIFY(performOn(session_queue, unlimited, &VtdlModifySpeedLimitOpeartion::modifySpeedLimitPerformed));
        QVERIFY(s.configuration.speed_limit_value() == 0);

        // The same sources are given again, and the record tells the new operation how far the
        // earlier one came. The events start afresh, so "completed" below can only come from this
        // run.
        auto* resume = newDownload(s, {"first", "second"});
        resume->set_record_path(record);
        QVERIFY(download_queue.registerOperation(resume));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("downloadPerformed"), 20000);
        QVERIFY2(events.contains("completed"), qPrintable(events.join(' ')));
        QVERIFY(!events.contains("overwrite?"));
        QVERIFY(events.contains("file_completed:first"));
        // The full size shows that the rest was added to what the first run had left.
        QCOMPARE(QFileInfo(s.server.destination() + QStringLiteral("/second")).size(), 8 * 1024 * 1024);
        download_queue.stop();
        download_queue.join();
        session_queue.stop();
        session_queue.join();
    }

    void existingFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("one");       // what "one" holds at the end
        QTest::addColumn<bool>("copy");            // the server's "one" kept beside it as "one (1)"
        QTest::newRow("skip") << QStringLiteral("skip") << QByteArray("keep me") << false;
        // An empty value for "one" means that the server's content is expected, which the case
        // reads at run time.
        QTest::newRow("overwrite") << QStringLiteral("overwrite") << QByteArray() << false;
        QTest::newRow("keep both") << QStringLiteral("keep both") << QByteArray("keep me") << true;
        QTest::newRow("nobody listening") << QStringLiteral("unheard") << QByteArray("keep me") << false;
        QTest::newRow("unanswered, stopped") << QStringLiteral("stop") << QByteArray("keep me") << false;
        QTest::newRow("unanswered, proxy killed") << QStringLiteral("kill") << QByteArray("keep me") << false;
    }

    // A file that exists in the folder: the question waits for the answer,
    // which does what it says; nobody listening is "no" at once, and a stop
    // or the proxy's end releases a question nobody answers.
    void existingFile()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, one);
        QFETCH(bool, copy);
        using Answer = VtdlDownloadOperation::OverwriteAnswer;
        VtdlSessionSequentialOperationQueue session_queue;
        VtdlSessionSequentialOperationQueue download_queue;
        RealSession s;
        s.server.add_file(QStringLiteral("one"), 1000);
        s.server.add_file(QStringLiteral("two"), 2000);
        const QString target = s.server.destination() + QStringLiteral("/one");
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me");
        existing.close();
        QVERIFY(openOn(session_queue, s));
        // Only the row that kills the proxy uses it. It is copied into the timer's slot, which
        // then needs nothing from the facade.
        const pid_t proxy = s.facade->proxy_pid();
        auto* op = newDownload(s, {"one", "two"});
        // Rows missing from this map give no answer; the slot below looks them up here to decide.
        const QMap<QString, Answer> answers = {
            {QStringLiteral("skip"), Answer::Skip},
            {QStringLiteral("overwrite"), Answer::Overwrite},
            {QStringLiteral("keep both"), Answer::KeepBoth}};
        // The recorder listens to every question; "nobody listening" takes it away.
        disconnect(op, &VtdlDownloadOperation::overwriteConfirmationRequested, this, nullptr);
        // For "unheard" the signal stays without a receiver, which the operation takes as a no and
        // does not wait.
        if (how != QLatin1String("unheard")) {
            connect(op, &VtdlDownloadOperation::overwriteConfirmationRequested, this, [&, op] {
                events << "overwrite?";
                if (answers.contains(how))
                    op->onOverwriteResponded(int(answers.value(how)), false);
                else if (how == QLatin1String("stop"))
                    QTimer::singleShot(200, op, [op] { op->request_stop(); });
                else if (how == QLatin1String("kill"))
                    QTimer::singleShot(200, this, [proxy] { ::kill(proxy, SIGKILL); });
            });
        }
        QVERIFY(download_queue.registerOperation(op));
        // The end of the killed proxy may show as an exception in place of the closing signal, so
        // either one ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("downloadPerformed") || events.join(' ').contains("exception"), 15000);
        // Only "one" exists in the folder, so there is one question at most; "two" must not raise
        // any.
        QCOMPARE(events.count("overwrite?"), how == QLatin1String("unheard") ? 0 : 1);
        // The server's "one" is transferred in two cases: over the old file, or beside it under
        // another name.
        QCOMPARE(events.contains("file_completed:one"), how == QLatin1String("overwrite") || copy);
        // Declining one file must not end the transfer of the others. A stop or a killed proxy
        // ends the whole run, so nothing is asked of "two" there.
        if (how != QLatin1String("stop") && how != QLatin1String("kill"))
            QVERIFY2(events.contains("file_completed:two"), qPrintable(events.join(' ')));
        const QByteArray server_one = readAll(s.server.session() + QStringLiteral("/one"));
        QCOMPARE(readAll(target), one.isEmpty() ? server_one : one);
        QCOMPARE(QFileInfo::exists(target + QStringLiteral(" (1)")), copy);
        if (copy)
            QCOMPARE(readAll(target + QStringLiteral(" (1)")), server_one);
        // Nothing moved aside is left behind.
        QCOMPARE(QDir(s.server.destination()).entryList({QStringLiteral(".kept.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        download_queue.stop();
        download_queue.join();
        session_queue.stop();
        session_queue.join();
    }

    void keptByAKilledRun_data()
    {
        QTest::addColumn<QString>("arrived");   // in the old file's place when the run was killed
        QTest::addColumn<bool>("ours");         // the journal names a move of ours
        // Rows with `ours` set have the journal point into the destination folder. The last row
        // points it into a different one.
        QTest::newRow("nothing yet") << QString() << true;
        QTest::newRow("the server's copy") << QStringLiteral("server") << true;
        QTest::newRow("a file of the user's since") << QStringLiteral("user") << true;
        QTest::newRow("journal naming another folder") << QString() << false;
    }

    // A run killed while Keep both had a file moved aside: the next download
    // into the folder puts it back before the transfer looks at the folder,
    // so the question comes again and the user's file is not left hidden.
    void keptByAKilledRun()
    {
        QFETCH(QString, arrived);
        QFETCH(bool, ours);
        VtdlSessionSequentialOperationQueue session_queue;
        VtdlSessionSequentialOperationQueue download_queue;
        RealSession s;
        s.server.add_file(QStringLiteral("one"), 1000);
        const QString dest = s.server.destination();
        const QString target = dest + QStringLiteral("/one");
        // The file is closed when the lambda returns, so the bytes are on disk before the next
        // step reads them.
        const auto write = [](const QString& path, const QByteArray& bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        QTemporaryDir elsewhere;
        // For the foreign journal the hidden file lies in a temporary folder of its own, where any
        // move would be noticed.
        const QString aside_dir = ours ? dest : elsewhere.path();
        const QString aside = aside_dir + QStringLiteral("/.kept.0.one");
        write(aside, "keep me");
        const QByteArray server_one = readAll(s.server.session() + QStringLiteral("/one"));
        // With an empty `arrived` nothing is written, and the target name is free when the
        // download starts.
        if (arrived == QLatin1String("server"))
            write(target, server_one);
        else if (arrived == QLatin1String("user"))
            write(target, "new of mine");
        QTemporaryDir index;
        const QString journal = index.filePath(QStringLiteral("key.kept"));
        // Both paths are filled in by one call of arg, so a percent sign in the first is not taken
        // for the second placeholder.
        write(journal, QStringLiteral(R"({"kept":[{"target":"%1","aside":"%2"}]})")
                           .arg(ours ? target : aside_dir + QStringLiteral("/one"), aside).toUtf8());
        QVERIFY(openOn(session_queue, s));
        auto* op = newDownload(s, {"one"});
        // Set before the registration, as the operation deals with the journal before its transfer
        // starts.
        op->set_kept_journal(journal);
        disconnect(op, &VtdlDownloadOperation::overwriteConfirmationRequested, this, nullptr);
        connect(op, &VtdlDownloadOperation::overwriteConfirmationRequested, this, [&, op] {
            // Answering Skip leaves the restored file alone, so what the checks find afterwards is
            // the work of the restoring and not of the transfer.
            events << "overwrite?";
            op->onOverwriteResponded(int(VtdlDownloadOperation::OverwriteAnswer::Skip), false);
        });
        QVERIFY(download_queue.registerOperation(op));
        QTRY_VERIFY_WITH_TIMEOUT(events.contains("downloadPerformed") || events.join(' ').contains("exception"), 15000);
        // The journal is used up in both cases, whether it was followed or turned down.
        QVERIFY(!QFileInfo::exists(journal));
        if (ours) {
            // The old file is back under its name and was put to the user again.
            QCOMPARE(events.count("overwrite?"), 1);
            QCOMPARE(readAll(target), QByteArray("keep me"));
            // A file that had taken the old one's place is not lost: it moves to "one (1)",
            // whether it came from the server or from the user. With nothing there, no such file
            // may appear.
            QCOMPARE(QFileInfo::exists(target + QStringLiteral(" (1)")), !arrived.isEmpty());
            if (!arrived.isEmpty())
                QCOMPARE(readAll(target + QStringLiteral(" (1)")),
                         arrived == QLatin1String("server") ? server_one : QByteArray("new of mine"));
            QCOMPARE(QDir(dest).entryList({QStringLiteral(".kept.*")}, QDir::Files | QDir::Hidden), QStringList());
        } else {
            // A journal that names a file outside the folder moves nothing.
            QCOMPARE(readAll(aside), QByteArray("keep me"));
            QVERIFY(!QFileInfo::exists(aside_dir + QStringLiteral("/one")));
            // With nothing put back, the name was free and the server's file arrived under it.
            QCOMPARE(readAll(target), server_one);
        }
        download_queue.stop();
        download_queue.join();
        session_queue.stop();
        session_queue.join();
    }

    void closeAfterTheClientWasLost()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        QVERIFY(openOn(queue, s));
        // Removes the entries of the connect, so that the size check below counts only what the
        // close reports.
        events.clear();
        // The facade stays usable as an object, but has no client left to send the close to.
        s.facade->discard_proxy_client();
        auto* op = new VtdlCloseOperation(s.facade.get(), this);
        bool closed = false;
        connect(op, &VtdlCloseOperation::closePerformed, this, [&] { closed = true; });
        connect(op, &VtdlSessionSequentialOperation::fileSystemExceptionThrown, this,
                [this](const QString& title, const QString& message, bool disconnected) {
                    events << QStringLiteral("%1|%2|%3").arg(title, message).arg(disconnected);
                });
        QVERIFY(registerWhenFree(queue, op));
        QTRY_COMPARE(events.size(), 1);
        // The flag at the end is 0: the close fails because of the state of the facade, and this
        // is not reported as a lost connection.
        QCOMPARE(events.first(),
                 QStringLiteral("Session error|Illegal state (zrp terminal proxy object is null).|0"));
        // The exception must take the place of closePerformed, so the loop runs a little longer to
        // catch one that comes late.
        QTest::qWait(50);
        QVERIFY(!closed);
        queue.stop();
        queue.join();
    }

    void closeOfALiveSession()
    {
        VtdlSessionSequentialOperationQueue queue;
        RealSession s;
        QVERIFY(openOn(queue, s));
        auto* op = new VtdlCloseOperation(s.facade.get(), this);
        // The signal is all that is waited for; stop and join below then end a queue whose session
        // is already closed.
        QVERIFY(performOn(queue, op, &VtdlCloseOperation::closePerformed));
        queue.stop();
        queue.join();
    }
};

// Provides main and the application object, without which queued signals and timers would not be
// delivered. The class is declared in a source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(OperationsRealProxy)
#include "qtest_operations_real_proxy.moc"
