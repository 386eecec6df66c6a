// The progress router, fed by a real download operation's signals (the
// operation never runs; its signals are emitted as its worker would): each
// notification reaches the entry holding the file, a new pass leaves the
// earlier operation unheard, and an ended pass routes nothing more.
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlFileProgressModel.h"
#include "seqop/VtdlDownloadOperation.h"
#include "tests/progress/support_entry_items.h"
#include "window/VtdlProgressRouter.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

// Tests emit a real operation's signals by hand and then read the entries, the router's own
// signals or its list of failures. Byte notifications carry no file name, so they count for the
// file that transferStarted named last, which makes the order of the emits part of every scenario.
// Where the test itself emits, results are checked straight after the emit with no turn of the
// event loop, so routing has to be synchronous there. The last test emits from a second thread
// instead and must wait until the router is idle.
struct Fixture {
    // Members are destroyed from the bottom up: the operation goes first and takes its connections
    // along, and the model outlives the router that was given its address.
    VtdlDownloadEntryModel model;
    VtdlProgressRouter router{&model, nullptr};
    VtdlDownloadEntry* file = addItem(model, QStringLiteral("a.bin"), 100, false);
    VtdlDownloadEntry* dir = addItem(model, QStringLiteral("docs"), -1, true);
    // No test names a file below this folder, so the end of a pass is all that can complete it.
    VtdlDownloadEntry* empty = addItem(model, QStringLiteral("empty"), -1, true);
    VtdlDownloadOperation op{nullptr, nullptr};
    // The router can follow op here because op, the last member, is already built when the
    // constructor's body runs.
    Fixture() { router.follow(&op); }
};

}  // namespace

class ProgressRouterTest : public QObject {
    Q_OBJECT
private slots:
    void notificationsReachTheEntryHoldingTheFile();
    void dataFlowingOncePerPass();
    void failuresAreKeptPerPassAndReported();
    void dataWithoutStartedFileGoesNowhere();
    void newPassNoLongerHearsTheEarlierOperation();
    void endedPassRoutesNothing();
    void completionFinishesEmptyFolders();
    void acceptedBatchesAndListingReachEntries();
    void workerBurstIsRoutedOverSeveralTurnsBeforeTheEnds();
};

void ProgressRouterTest::notificationsReachTheEntryHoldingTheFile()
{
    Fixture f;
    // The path's first component, "docs", selects the entry, so a file inside a folder is counted
    // on the folder.
    emit f.op.transferStarted(QStringLiteral("docs/x.txt"), 40, &f.op);
    emit f.op.dataTransferred(15, &f.op);
    QVERIFY(f.dir->isStarted());
    QCOMPARE(f.dir->transferred(), 15);
    QCOMPARE(f.dir->currentFile(), QStringLiteral("docs/x.txt"));
    QCOMPARE(f.file->transferred(), 0);

    // Starting a.bin takes the bytes that follow away from docs: the folder stays at 15 while the
    // file receives 100.
    emit f.op.transferStarted(QStringLiteral("a.bin"), 100, &f.op);
    emit f.op.dataTransferred(100, &f.op);
    emit f.op.transferCompleted(QStringLiteral("a.bin"), &f.op);
    QCOMPARE(f.file->transferred(), 100);
    QVERIFY(f.file->isCompleted());
    QCOMPARE(f.dir->transferred(), 15);
    QVERIFY(!f.dir->isCompleted());
}

void ProgressRouterTest::dataFlowingOncePerPass()
{
    Fixture f;
    QSignalSpy flowing(&f.router, &VtdlProgressRouter::dataFlowing);
    emit f.op.transferStarted(QStringLiteral("a.bin"), 100, &f.op);
    // Three notifications of 10 put 30 bytes on the entry but announce the flow once.
    for (int i = 0; i < 3; ++i)
        emit f.op.dataTransferred(10, &f.op);
    QCOMPARE(flowing.count(), 1);

    VtdlDownloadOperation next(nullptr, nullptr);
    f.router.follow(&next);
    // This operation has started no file. The bytes still land on a.bin, so the current file
    // survives a change of operation: 30 + 10 = 40.
    emit next.dataTransferred(10, &next);
    QCOMPARE(flowing.count(), 2);
    QCOMPARE(f.file->transferred(), 40);

    // Following the same operation again: a new pass, each notice once.
    f.router.follow(&next);
    QSignalSpy completed(&f.router, &VtdlProgressRouter::completed);
    emit next.dataTransferred(10, &next);
    emit next.completed(&next);
    QCOMPARE(flowing.count(), 3);
    // 40 + 10 = 50. Had the second follow() doubled the connections, the same notice would have
    // counted twice and given 60.
    QCOMPARE(f.file->transferred(), 50);
    QCOMPARE(completed.count(), 1);
}

void ProgressRouterTest::failuresAreKeptPerPassAndReported()
{
    Fixture f;
    QSignalSpy failed(&f.router, &VtdlProgressRouter::fileFailed);
    emit f.op.transferStarted(QStringLiteral("docs/x.txt"), 40, &f.op);
    emit f.op.transferFailed(QStringLiteral("docs/x.txt"), 0x1234, &f.op);
    QCOMPARE(failed.count(), 1);
    // Argument 1 of fileFailed is the error code, which must arrive unchanged; the list of
    // failures keeps the path as its first half.
    QCOMPARE(failed.at(0).at(1).value<quint16>(), quint16(0x1234));
    QCOMPARE(f.router.failed_files().size(), 1);
    QCOMPARE(f.router.failed_files().at(0).first, QStringLiteral("docs/x.txt"));
    QVERIFY(!f.dir->failureText().isEmpty());

    VtdlDownloadOperation next(nullptr, nullptr);
    f.router.follow(&next);
    // Following another operation empties the list, so a caller that wants the failures of a pass
    // must read them before the next follow().
    QVERIFY(f.router.failed_files().isEmpty());
}

void ProgressRouterTest::dataWithoutStartedFileGoesNowhere()
{
    Fixture f;
    QSignalSpy flowing(&f.router, &VtdlProgressRouter::dataFlowing);
    // No entry holds this path. The 5 bytes then have no target, and they do not count as flowing
    // data either.
    emit f.op.transferStarted(QStringLiteral("elsewhere/z"), 5, &f.op);
    emit f.op.dataTransferred(5, &f.op);
    QCOMPARE(flowing.count(), 0);
    for (VtdlDownloadEntry* entry : {f.file, f.dir, f.empty})
        QCOMPARE(entry->transferred(), 0);
}

void ProgressRouterTest::newPassNoLongerHearsTheEarlierOperation()
{
    Fixture f;
    VtdlDownloadOperation next(nullptr, nullptr);
    f.router.follow(&next);
    // The earlier operation is still alive and able to emit, so a.bin staying unstarted shows that
    // follow() itself cut the connection.
    emit f.op.transferStarted(QStringLiteral("a.bin"), 100, &f.op);
    emit f.op.dataTransferred(50, &f.op);
    QVERIFY(!f.file->isStarted());
    emit next.transferStarted(QStringLiteral("a.bin"), 100, &next);
    emit next.dataTransferred(50, &next);
    QCOMPARE(f.file->transferred(), 50);
}

void ProgressRouterTest::endedPassRoutesNothing()
{
    using End = void (VtdlDownloadOperation::*)(VtdlDownloadOperation*);
    // The four ends share one signature, so a single member pointer type covers them; the text
    // beside each names the failing case.
    const QList<QPair<const char*, End>> ends{{"aborted", &VtdlDownloadOperation::aborted},
                                             {"failed", &VtdlDownloadOperation::failed},
                                             {"disconnected", &VtdlDownloadOperation::disconnected},
                                             {"completed", &VtdlDownloadOperation::completed}};
    for (const auto& [name, end] : ends) {
        // A fresh fixture for each end keeps the state of one ended pass out of the next.
        Fixture f;
        emit f.op.transferStarted(QStringLiteral("a.bin"), 100, &f.op);
        emit(f.op.*end)(&f.op);
        // a.bin was started before the end, so these 30 bytes would have had a target; the count
        // stays at 0 because the pass is over.
        emit f.op.dataTransferred(30, &f.op);
        emit f.op.transferCompleted(QStringLiteral("a.bin"), &f.op);
        QVERIFY2(f.file->transferred() == 0, name);
        QVERIFY2(!f.file->isCompleted(), name);
    }
}

void ProgressRouterTest::completionFinishesEmptyFolders()
{
    Fixture f;
    emit f.op.listed(0, 0, &f.op);
    emit f.op.transferStarted(QStringLiteral("docs/x.txt"), 40, &f.op);
    emit f.op.completed(&f.op);
    QVERIFY(f.empty->isCompleted());
    // A folder with a file that never completed is not made complete.
    QVERIFY(!f.dir->isCompleted());

    // The same listing, ended by aborted instead of completed, leaves the empty folder unfinished.
    Fixture aborted;
    emit aborted.op.listed(0, 0, &aborted.op);
    emit aborted.op.aborted(&aborted.op);
    QVERIFY(!aborted.empty->isCompleted());
}

void ProgressRouterTest::acceptedBatchesAndListingReachEntries()
{
    Fixture f;
    QSignalSpy dirListed(f.dir, &VtdlDownloadEntry::filesListed);
    // One batch reaches a file entry and the other a folder entry; the totals add both, 100 + 70 =
    // 170, before the listing has ended.
    emit f.op.filesAccepted(100, 100, 1, {QStringLiteral("a.bin")}, &f.op);
    emit f.op.filesAccepted(70, 70, 2, {QStringLiteral("docs/x.txt"), QStringLiteral("docs/y.txt")}, &f.op);
    const VtdlDownloadEntryModel::Totals before = f.router.totals();
    QCOMPARE(before.bytes_total, quint64(170));
    emit f.op.listed(170, 170, &f.op);
    QVERIFY(!dirListed.isEmpty());
    QVERIFY(f.dir->isListed());
    // Once the listing has ended no entry's size is open any more, the folders' initial -1
    // included.
    QVERIFY(!f.router.totals().any_size_open);
}

// The worker announces a large folder and transfers it in one burst, as a
// fast proxy does: the event loop keeps running while the router works it
// off, and each end reaches the window only once the entries have heard
// everything before it.
void ProgressRouterTest::workerBurstIsRoutedOverSeveralTurnsBeforeTheEnds()
{
    Fixture f;
    constexpr int kBatches = 400;
    constexpr int kBatch = 256;
    QStringList order;
    const auto files = [&] { return f.dir->fileProgressModel()->rowCount(); };
    // The handlers note what the entries hold at the moment of each end. So the list proves the
    // sequence and also that earlier notices were applied first: listed must see 400 * 256 =
    // 102400 files, and completed must see 4 * 256 = 1024 finished ones.
    connect(&f.router, &VtdlProgressRouter::listed, &f.router, [&](qlonglong, qlonglong, VtdlDownloadOperation* op) {
        QCOMPARE(op, &f.op);
        order << QStringLiteral("listed %1").arg(files());
    });
    connect(&f.router, &VtdlProgressRouter::fileSystemExceptionThrown, &f.router,
            [&](QString title, QString, bool gone) { order << title + (gone ? " gone" : ""); });
    connect(&f.router, &VtdlProgressRouter::completed, &f.router, [&](VtdlDownloadOperation*) {
        order << QStringLiteral("completed %1").arg(f.dir->fileProgressModel()->completedCount());
    });
    connect(&f.router, &VtdlProgressRouter::downloadPerformed, &f.router,
            [&](VtdlDownloadOperation*) { order << QStringLiteral("performed"); });
    int turns = 0;
    QTimer ticks;
    ticks.setInterval(0);
    // A timer with interval 0 fires when the event loop comes round, so this counts the rounds in
    // which the router still had work left.
    connect(&ticks, &QTimer::timeout, [&] { turns += f.router.idle() ? 0 : 1; });
    ticks.start();

    std::thread worker([&f] {
        for (int b = 0; b < kBatches; ++b) {
            QStringList names;
            for (int i = 0; i < kBatch; ++i)
                names << QStringLiteral("docs/d%1/f%2.txt").arg(b).arg(i);
            emit f.op.filesAccepted(kBatch, kBatch, kBatch, names, &f.op);
        }
        emit f.op.listed(kBatches * kBatch, kBatches * kBatch, &f.op);
        // Four of the 400 batches are transferred, so the counts of known and finished files
        // differ and cannot be confused.
        for (int b = 0; b < 4; ++b)
            for (int i = 0; i < kBatch; ++i) {
                const QString name = QStringLiteral("docs/d%1/f%2.txt").arg(b).arg(i);
                emit f.op.transferStarted(name, 1, &f.op);
                emit f.op.dataTransferred(1, &f.op);
                emit f.op.transferCompleted(name, &f.op);
            }
        emit f.op.fileSystemExceptionThrown(QStringLiteral("Session error"), QStringLiteral("gone"), true);
        emit f.op.completed(&f.op);
        emit f.op.downloadPerformed(&f.op);
    });
    // Joining blocks this thread, so the event loop gets no turn until the whole burst has been
    // emitted; the router must therefore still have work.
    worker.join();
    QVERIFY(!f.router.idle());
    QTRY_VERIFY(f.router.idle());
    QCOMPARE(order, (QStringList{QStringLiteral("listed %1").arg(kBatches * kBatch), QStringLiteral("Session error gone"),
                                 QStringLiteral("completed %1").arg(4 * kBatch), QStringLiteral("performed")}));
    QCOMPARE(files(), kBatches * kBatch);
    QCOMPARE(f.dir->transferred(), 4 * kBatch);
    QVERIFY(f.empty->isCompleted());
    // The other timers ran between the slices of the burst.
    QVERIFY2(turns >= 2, qPrintable(QString::number(turns)));
}

QTEST_MAIN(ProgressRouterTest)
#include "qtest_progress_router.moc"
