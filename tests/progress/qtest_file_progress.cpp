// File progress records and the per-file model: state guard, byte accounting,
// progress description, counters and the rate-limited row update.
#include "progress/VtdlFileProgress.h"
#include "progress/VtdlFileProgressModel.h"
#include "progress/VtdlPathIndex.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <limits>

using State = VtdlFileProgress::State;

// Qt Test runs the private slots in declared order, and a slot with a _data sibling once per row
// of its table. The tests climb in layers: a lone VtdlFileProgress record first, then the model
// that keeps one record per path, then the path index, and last the timing of dataChanged. Each
// test builds its own objects, so no state passes from one to the next.
class FileProgressTest : public QObject {
    Q_OBJECT
private slots:
    void stateGuard_data();
    void stateGuard();
    void byteAccounting_data();
    void byteAccounting();
    void takeBackPartialBytes_data();
    void takeBackPartialBytes();
    void progressDescription_data();
    void progressDescription();
    void progressDescriptionTraceLines();

    void addingAPathTwiceKeepsOneRow();
    void startMovesAnAnnouncedFileIntoTransfer();
    void unannouncedFileWaitsUntilItsBytesComplete_data();
    void unannouncedFileWaitsUntilItsBytesComplete();
    void restartTakesBackPartialBytes();
    void outcomesAreGuardedAndCountedOnce();
    void completionByBytesCanStillFail();
    void knownSizesAreSummedAsFilesStart();
    void displayTextsAndRoles();

    void pathIndexKeepsEveryPathApart();

    void rowUpdatesAreSilentWhileDisabled();
    void dataOnlyUpdatesAreHeldBackAndMerged();
};

// Drives a record through a sequence of states (each change must succeed)
// before the change under test.
static void driveTo(VtdlFileProgress& p, const QList<quint32>& path)
{
    // Failed is entered through setFailed because it needs a reason code; the other states go
    // through setState. A failing QVERIFY2 returns from this helper only, so the calling test runs
    // on with the record in the wrong state, but it is still reported as failed.
    for (quint32 s : path)
        QVERIFY2(s == State::Failed ? p.setFailed(1) : p.setState(s), qPrintable(QString::number(s)));
}

// Each row names the states to pass through first, the change to try, whether it is accepted and
// the state afterwards. In the refused rows the last column repeats the state held before, since a
// refused change must leave the record alone.
void FileProgressTest::stateGuard_data()
{
    QTest::addColumn<QList<quint32>>("before");
    QTest::addColumn<quint32>("target");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint32>("after");

    QTest::newRow("waiting->started") << QList<quint32>{} << quint32(State::Started) << true << quint32(State::Started);
    // A waiting record has to pass through Started first; the direct jump to InTransfer is turned
    // down.
    QTest::newRow("waiting->in transfer refused") << QList<quint32>{} << quint32(State::InTransfer) << false << quint32(State::Waiting);
    QTest::newRow("waiting->waiting refused") << QList<quint32>{} << quint32(State::Waiting) << false << quint32(State::Waiting);
    QTest::newRow("started->in transfer") << QList<quint32>{State::Started} << quint32(State::InTransfer) << true << quint32(State::InTransfer);
    QTest::newRow("started->started refused") << QList<quint32>{State::Started} << quint32(State::Started) << false << quint32(State::Started);
    QTest::newRow("in transfer->started refused") << QList<quint32>{State::Started, State::InTransfer} << quint32(State::Started) << false << quint32(State::InTransfer);
    QTest::newRow("in transfer->completed") << QList<quint32>{State::Started, State::InTransfer} << quint32(State::Completed) << true << quint32(State::Completed);
    // Failure can be entered straight from Waiting, so a file may fail without ever having
    // started.
    QTest::newRow("waiting->failed") << QList<quint32>{} << quint32(State::Failed) << true << quint32(State::Failed);
    QTest::newRow("failed->completed refused") << QList<quint32>{State::Failed} << quint32(State::Completed) << false << quint32(State::Failed);
    // An outcome set by setState or setFailed is final in both directions. A completion reached by
    // counting bytes is treated differently in the model, see completionByBytesCanStillFail.
    QTest::newRow("completed->failed refused") << QList<quint32>{State::Completed} << quint32(State::Failed) << false << quint32(State::Completed);
    QTest::newRow("completed->waiting refused") << QList<quint32>{State::Completed} << quint32(State::Waiting) << false << quint32(State::Completed);
    QTest::newRow("unknown state refused") << QList<quint32>{} << quint32(7) << false << quint32(State::Waiting);
}

void FileProgressTest::stateGuard()
{
    QFETCH(QList<quint32>, before);
    QFETCH(quint32, target);
    QFETCH(bool, accepted);
    QFETCH(quint32, after);
    VtdlFileProgress p(10);
    driveTo(p, before);
    // The same split as in driveTo: a Failed target needs setFailed and its reason. Both calls
    // return whether the change was accepted, so one comparison serves the whole table.
    QCOMPARE(target == State::Failed ? p.setFailed(5) : p.setState(target), accepted);
    QCOMPARE(p.state(), after);
}

// Covers how addBytes limits its sum and when it changes the state. A size of -1 marks a file of
// unknown size, which has no upper limit to reach and so never completes by bytes here.
void FileProgressTest::byteAccounting_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("failedFirst");
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<qint64>("transferred");
    QTest::addColumn<quint32>("state");

    // The largest qint64 lets the rows below provoke a sum that would not fit the type.
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("partial") << qint64(100) << false << QList<qint64>{30, 10} << qint64(40) << quint32(State::InTransfer);
    QTest::newRow("50 into 40 clamps and completes") << qint64(40) << false << QList<qint64>{50} << qint64(40) << quint32(State::Completed);
    QTest::newRow("negative ignored") << qint64(40) << false << QList<qint64>{10, -5} << qint64(10) << quint32(State::InTransfer);
    // The first count leaves (max - 1) - (max - 10) = 9 bytes of room. Adding the second count
    // outright would overflow, so the sum has to be limited to the size, which also completes the
    // file.
    QTest::newRow("overflow clamps to size") << max - 1 << false << QList<qint64>{max - 10, max - 10} << max - 1 << quint32(State::Completed);
    // A zero file is already at its size, so even a call with 0 bytes is enough to complete it.
    QTest::newRow("zero bytes of a zero file completes") << qint64(0) << false << QList<qint64>{0} << qint64(0) << quint32(State::Completed);
    // Bytes that arrive after a failure are still counted, here up to 40 of 40, but reaching the
    // size must not turn Failed into Completed.
    QTest::newRow("failed stays failed at size") << qint64(40) << true << QList<qint64>{40} << qint64(40) << quint32(State::Failed);
    QTest::newRow("unknown size counts on") << qint64(-1) << false << QList<qint64>{10, 20} << qint64(30) << quint32(State::InTransfer);
    // Without a size to clamp to, the sum stops at the largest qint64 instead of wrapping round to
    // a negative count.
    QTest::newRow("unknown size saturates") << qint64(-1) << false << QList<qint64>{max, 5} << max << quint32(State::InTransfer);
}

void FileProgressTest::byteAccounting()
{
    QFETCH(qint64, size);
    QFETCH(bool, failedFirst);
    QFETCH(QList<qint64>, counts);
    QFETCH(qint64, transferred);
    QFETCH(quint32, state);
    VtdlFileProgress p(size);
    // The record is put in transfer first, because the rows that do not complete expect InTransfer
    // and addBytes is not relied on to get there.
    driveTo(p, {State::Started, State::InTransfer});
    // The failure has to come before the bytes: the row checks that a later full count does not
    // undo it.
    if (failedFirst)
        QVERIFY(p.setFailed(0xA005));
    for (qint64 c : counts)
        p.addBytes(c);
    QCOMPARE(p.transferred(), transferred);
    QCOMPARE(p.state(), state);
}

// Bytes are given back only for a file of known size that is partly transferred and has not
// failed. In the other rows the call returns 0 and leaves the count as it was.
void FileProgressTest::takeBackPartialBytes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<qint64>("takenBack");
    QTest::addColumn<qint64>("left");

    QTest::newRow("partial") << qint64(100) << qint64(60) << false << qint64(60) << qint64(0);
    QTest::newRow("nothing yet") << qint64(100) << qint64(0) << false << qint64(0) << qint64(0);
    // A complete file keeps its 100 bytes, since there is no partial transfer to undo.
    QTest::newRow("complete") << qint64(100) << qint64(100) << false << qint64(0) << qint64(100);
    QTest::newRow("failed") << qint64(100) << qint64(60) << true << qint64(0) << qint64(60);
    // With an unknown size the 60 bytes stay counted and nothing is handed back.
    QTest::newRow("unknown size") << qint64(-1) << qint64(60) << false << qint64(0) << qint64(60);
}

void FileProgressTest::takeBackPartialBytes()
{
    QFETCH(qint64, size);
    QFETCH(qint64, bytes);
    QFETCH(bool, failed);
    QFETCH(qint64, takenBack);
    QFETCH(qint64, left);
    VtdlFileProgress p(size);
    driveTo(p, {State::Started, State::InTransfer});
    p.addBytes(bytes);
    if (failed)
        QVERIFY(p.setFailed(1));
    // The returned amount and the amount left always add up to the bytes put in, so no byte is
    // lost or counted twice. With 60 of 100 the split is 60 and 0, after a failure it is 0 and 60.
    QCOMPARE(p.takeBackPartialBytes(), takenBack);
    QCOMPARE(p.transferred(), left);
}

// The value is the bar position from 0 to 100 and the text is what is shown with it. State decides
// first; a percentage appears only in transfer with a known size above zero.
void FileProgressTest::progressDescription_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<quint32>>("states");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    const QList<quint32> inTransfer{State::Started, State::InTransfer};
    QTest::newRow("waiting") << qint64(100) << QList<quint32>{} << qint64(0) << 0 << "Waiting ...";
    QTest::newRow("started") << qint64(100) << QList<quint32>{State::Started} << qint64(0) << 0 << "Waiting ...";
    QTest::newRow("in transfer 0%") << qint64(100) << inTransfer << qint64(0) << 0 << "0%";
    // 200 of 300 bytes is 66.67 percent; the fraction is cut off, not rounded, so the text is 66%.
    QTest::newRow("in transfer truncates") << qint64(300) << inTransfer << qint64(200) << 66 << "66%";
    // addBytes ignores the negative count, so the file is not completed by bytes. The 100 and the
    // text come from the size being zero, which also avoids a division by zero.
    QTest::newRow("zero file started") << qint64(0) << inTransfer << qint64(-1) << 100 << "Completed";
    QTest::newRow("completed") << qint64(100) << QList<quint32>{State::Completed} << qint64(0) << 100 << "Completed";
    // Half the bytes are counted, yet the value is 0: a failed file shows no partial progress.
    QTest::newRow("failed") << qint64(100) << QList<quint32>{State::Failed} << qint64(50) << 0 << "Failed";
    // 500 bytes of an unknown total give no percentage, so a neutral text with value 0 stands in.
    QTest::newRow("unknown in transfer") << qint64(-1) << inTransfer << qint64(500) << 0 << "In process ...";
    QTest::newRow("unknown waiting") << qint64(-1) << QList<quint32>{} << qint64(0) << 0 << "Waiting ...";
    // A file of unknown size gets to Completed only because the state is set directly; its byte
    // count plays no part.
    QTest::newRow("unknown completed") << qint64(-1) << QList<quint32>{State::Started, State::InTransfer, State::Completed} << qint64(0) << 100 << "Completed";
    QTest::newRow("unknown failed") << qint64(-1) << QList<quint32>{State::Failed} << qint64(0) << 0 << "Failed";
}

void FileProgressTest::progressDescription()
{
    QFETCH(qint64, size);
    QFETCH(QList<quint32>, states);
    QFETCH(qint64, bytes);
    QFETCH(int, value);
    QFETCH(QString, text);
    VtdlFileProgress p(size);
    driveTo(p, states);
    // Bytes are added after the states, so a count in a row meets a record that is already
    // waiting, in transfer or finished.
    p.addBytes(bytes);
    const VtdlFileProgress::Description d = p.progressDescription();
    QCOMPARE(d.value, value);
    QCOMPARE(d.text, text);
}

// The debug lines are part of the checked behaviour. ignoreMessage must be called before the line
// is written, and Qt Test fails the test if an expected line never comes, so a changed wording
// shows up here.
void FileProgressTest::progressDescriptionTraceLines()
{
    VtdlFileProgress p(100);
    QTest::ignoreMessage(QtDebugMsg, "vtdl::dl::prgs::file_prgs::progress_desc done [waiting].");
    p.progressDescription();
    driveTo(p, {State::Started, State::InTransfer});
    p.addBytes(40);
    // The line carries the percentage and both counts: 40 of 100 bytes gives 40% (40/100).
    QTest::ignoreMessage(QtDebugMsg, "vtdl::dl::prgs::file_prgs::progress_desc 40% (40/100).");
    p.progressDescription();
    // A record of unknown size takes the third way out, with its own trace line, although it is in
    // transfer.
    VtdlFileProgress open(-1);
    driveTo(open, {State::Started, State::InTransfer});
    QTest::ignoreMessage(QtDebugMsg, "vtdl::dl::prgs::file_prgs::progress_desc done [symlink_or_zero_file].");
    open.progressDescription();
}

// Both add and ensure look the path up before they create a row. The added flag tells a new row
// from a known one, while the return values differ: add gives the index either way, ensure gives
// false for the path that is already there.
void FileProgressTest::addingAPathTwiceKeepsOneRow()
{
    VtdlFileProgressModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    bool added = false;
    const QModelIndex first = model.add(QStringLiteral("d/a"), 10, true, &added);
    QVERIFY(added);
    // The second size, 99, is dropped: the row keeps the 10 it was created with, and no second
    // rowsInserted is sent.
    const QModelIndex again = model.add(QStringLiteral("d/a"), 99, true, &added);
    QVERIFY(!added);
    QCOMPARE(again, first);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.progressAt(0)->size(), qint64(10));
    QCOMPARE(model.find(QStringLiteral("d/a")), first);
    QVERIFY(!model.find(QStringLiteral("d/b")).isValid());
    // Unannounced additions reach no view but are rows all the same.
    model.add(QStringLiteral("d/b"), 1, false);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.ensure(QStringLiteral("d/b"), 5, &added));
    QVERIFY(!added);
    QVERIFY(model.ensure(QStringLiteral("d/c"), 5, &added));
    QVERIFY(added);
    // A row created by ensure begins in Started, not in Waiting. That is what later allows start
    // to move the file into transfer.
    QCOMPARE(model.progressAt(2)->state(), quint32(State::Started));
}

// Follows the usual path of an announced file: ensure records it as Started with unknown size,
// start supplies the size and moves it to InTransfer, addBytes then yields a percentage.
void FileProgressTest::startMovesAnAnnouncedFileIntoTransfer()
{
    VtdlFileProgressModel model;
    bool added = true;
    QVERIFY(model.ensure(QStringLiteral("d/a"), -1, &added));
    QVERIFY(added);
    // Preset to -1 so that the 0 checked below proves that start wrote the value.
    qint64 back = -1;
    QVERIFY(model.start(QStringLiteral("d/a"), 100, &added, &back));
    QVERIFY(!added);
    QCOMPARE(back, qint64(0));
    QCOMPARE(model.progressAt(0)->state(), quint32(State::InTransfer));
    // start replaces the unknown size with the real one; without it there would be no percentage
    // for the 25 bytes.
    QCOMPARE(model.progressAt(0)->size(), qint64(100));
    QVERIFY(model.addBytes(QStringLiteral("d/a"), 25));
    QCOMPARE(model.progressAt(0)->progressDescription().text, QStringLiteral("25%"));
    // Bytes for a path without a record are reported as not taken, and no row is created for them
    // by this call.
    QVERIFY(!model.addBytes(QStringLiteral("d/none"), 10));
}

void FileProgressTest::unannouncedFileWaitsUntilItsBytesComplete_data()
{
    QTest::addColumn<bool>("recorded");  // a waiting record, as a file item has for itself
    QTest::newRow("never seen") << false;
    QTest::newRow("recorded, not announced") << true;
}

// A file that did not go through ensure stays in Waiting after start, whether or not a record
// existed. Its bytes are counted all the same, and reaching the size takes it straight to
// Completed.
void FileProgressTest::unannouncedFileWaitsUntilItsBytesComplete()
{
    QFETCH(bool, recorded);
    VtdlFileProgressModel model;
    if (recorded)
        model.add(QStringLiteral("d/new"), 40, true);
    bool added = false;
    qint64 back = 0;
    QVERIFY(model.start(QStringLiteral("d/new"), 40, &added, &back));
    // start creates the missing record itself, so added is true exactly when there was none
    // before.
    QCOMPARE(added, !recorded);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.progressAt(0)->state(), quint32(State::Waiting));
    // 10 of 40 bytes would be 25%, but the state is still Waiting and decides the text.
    model.addBytes(QStringLiteral("d/new"), 10);
    QCOMPARE(model.progressAt(0)->progressDescription().text, QStringLiteral("Waiting ..."));
    // 10 + 30 reaches the size of 40, which completes the file without it ever showing InTransfer.
    model.addBytes(QStringLiteral("d/new"), 30);
    QCOMPARE(model.progressAt(0)->state(), quint32(State::Completed));
    QCOMPARE(model.progressAt(0)->progressDescription().text, QStringLiteral("Completed"));
}

// Starting a file again while it is in transfer begins its count at zero. The 60 bytes dropped are
// handed out through back, so that a caller keeping a total of its own can subtract them.
void FileProgressTest::restartTakesBackPartialBytes()
{
    VtdlFileProgressModel model;
    bool added = false;
    qint64 back = 0;
    // Announced first, so that start really puts the file in transfer; otherwise it would remain
    // in Waiting.
    model.ensure(QStringLiteral("a"), -1, &added);
    model.start(QStringLiteral("a"), 100, &added, &back);
    model.addBytes(QStringLiteral("a"), 60);
    QVERIFY(model.start(QStringLiteral("a"), 100, &added, &back));
    QCOMPARE(back, qint64(60));
    QCOMPARE(model.progressAt(0)->transferred(), qint64(0));
    QCOMPARE(model.progressAt(0)->state(), quint32(State::InTransfer));
}

// The first reported outcome stands. Repeating the same one succeeds without being counted again,
// while the opposite outcome and an unknown path are refused.
void FileProgressTest::outcomesAreGuardedAndCountedOnce()
{
    VtdlFileProgressModel model;
    for (const char* p : {"a", "b", "c"})
        model.add(QString::fromLatin1(p), 10, true);
    QVERIFY(model.complete(QStringLiteral("a")));
    QVERIFY(model.complete(QStringLiteral("a")));  // reported again
    QVERIFY(model.fail(QStringLiteral("b"), 0xA001));
    QCOMPARE(model.completedCount(), 1u);
    // Finished covers both outcomes: a completed and b failed make 2, of which 1 is completed.
    QCOMPARE(model.finishedCount(), 2u);

    // Refused calls must leave counters, states and reason untouched, which the comparisons below
    // check.
    QVERIFY(!model.complete(QStringLiteral("b")));
    QVERIFY(!model.fail(QStringLiteral("a"), 0xA001));
    QVERIFY(!model.complete(QStringLiteral("x")));
    QVERIFY(!model.fail(QStringLiteral("x"), 1));
    QCOMPARE(model.completedCount(), 1u);
    QCOMPARE(model.finishedCount(), 2u);
    QCOMPARE(model.progressAt(1)->reason(), quint16(0xA001));
    QCOMPARE(model.progressAt(0)->state(), quint32(State::Completed));
    QCOMPARE(model.progressAt(1)->state(), quint32(State::Failed));
}

void FileProgressTest::completionByBytesCanStillFail()
{
    // A checksum mismatch is reported after the last byte has arrived.
    VtdlFileProgressModel model;
    bool added = false;
    qint64 back = 0;
    // Started without being announced, so the file goes from Waiting to Completed when its bytes
    // are in.
    model.start(QStringLiteral("a"), 40, &added, &back);
    // 50 bytes into a size of 40 are cut to 40, which completes the record.
    model.addBytes(QStringLiteral("a"), 50);
    QCOMPARE(model.progressAt(0)->transferred(), qint64(40));
    QCOMPARE(model.progressAt(0)->state(), quint32(State::Completed));
    // Completion by bytes changes the state but is not counted; the counters move only when an
    // outcome is reported through complete or fail.
    QCOMPARE(model.finishedCount(), 0u);
    // Accepted although the state is Completed, because no outcome had been reported yet. After a
    // reported complete the same call is refused, as outcomesAreGuardedAndCountedOnce shows.
    QVERIFY(model.fail(QStringLiteral("a"), 0xA004));
    QCOMPARE(model.progressAt(0)->progressDescription().text, QStringLiteral("Failed"));
    QCOMPARE(model.finishedCount(), 1u);
    QCOMPARE(model.completedCount(), 0u);
}

// The sum holds the size last known for each file. When start brings another size, the old one is
// taken out first, and a file with size -1 leaves the unknown count once its size arrives.
void FileProgressTest::knownSizesAreSummedAsFilesStart()
{
    VtdlFileProgressModel model;
    model.add(QStringLiteral("a"), -1, true);
    model.add(QStringLiteral("b"), 5, true);
    QCOMPARE(model.unknownSizeCount(), 1);
    QCOMPARE(model.knownSizeSum(), qint64(5));
    bool added = false;
    qint64 back = 0;
    model.start(QStringLiteral("a"), 20, &added, &back);
    model.start(QStringLiteral("b"), 7, &added, &back);
    QCOMPARE(model.unknownSizeCount(), 0);
    // 20 for a plus 7 for b. The 5 first given for b is replaced; adding on top of it would give
    // 32.
    QCOMPARE(model.knownSizeSum(), qint64(27));
}

void FileProgressTest::displayTextsAndRoles()
{
    VtdlFileProgressModel model;
    model.add(QStringLiteral("d/a.bin"), 2048, true);
    model.add(QStringLiteral("d/link"), -1, true);
    model.fail(QStringLiteral("d/link"), 1);
    // The spy is set up before the first size cell is read, because the reading itself sends the
    // signal.
    QSignalSpy heights(&model, &VtdlFileProgressModel::rowHeightUpdateRequested);
    QCOMPARE(model.columnCount(), 3);
    // 2048 / 1024 gives 2.00 KB. Asking for this text also requests a row height update for the
    // same cell, so data() has a side effect on a connected view.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("2.00 KB"));
    QCOMPARE(heights.count(), 1);
    QCOMPARE(heights.at(0).at(0).value<QModelIndex>(), model.index(0, 1));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("-"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("d/a.bin"));
    // The progress column has no display text.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
    QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // Only the failed row gets a colour, and there all three columns turn red; an invalid value
    // leaves the view its default.
    QVERIFY(!model.data(model.index(0, 2), Qt::ForegroundRole).isValid());
    for (int column = 0; column < 3; ++column)
        QCOMPARE(model.data(model.index(1, column), Qt::ForegroundRole).value<QBrush>(), QBrush(Qt::red));
    // Row 2 and column 3 are each one past the end of the two rows and three columns.
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(0, 3).isValid());
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Progress"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Path"));
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
}

// Positions are handed out in the order of adding, and find and at must be exact inverses of each
// other. Callers can use the position as a row number only as long as it never changes when the
// index grows.
void FileProgressTest::pathIndexKeepsEveryPathApart()
{
    // Enough paths to fill several text blocks and grow the table many times;
    // names that are prefixes of one another, non-ASCII names and one path
    // longer than a block.
    VtdlPathIndex index;
    QStringList paths;
    // Multiples of 3 get the non-ASCII form and the rest the short one: 0 gives "d/ファイル 0.txt", 1
    // gives "d/a1". The names looked up as missing below rely on this split.
    for (int i = 0; i < 30000; ++i)
        paths << (i % 3 == 0 ? QStringLiteral("d/ファイル %1.txt").arg(i) : QStringLiteral("d/a%1").arg(i));
    paths << QStringLiteral("d/") + QString(70000, QChar(u'é')) << QStringLiteral("d") << QString();
    for (int i = 0; i < paths.size(); ++i)
        QCOMPARE(index.add(paths.at(i)), i);
    QCOMPARE(index.size(), paths.size());
    QCOMPARE(index.add(paths.at(7)), 7);  // once only
    QCOMPARE(index.size(), paths.size());
    // Read back only after all paths are in, so that positions given out early are checked after
    // the growth as well.
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(index.find(paths.at(i)), i);
        QCOMPARE(index.at(i), paths.at(i));
    }
    // Near misses: one number past the last, a trailing space, another letter case, a number that
    // got the other form because 1 is not a multiple of 3, and the long path one character short.
    for (const QString& missing : {QStringLiteral("d/a30000"), QStringLiteral("d/a1 "), QStringLiteral("D/a1"),
                                   QStringLiteral("d/ファイル 1.txt"), QStringLiteral("d/") + QString(69999, QChar(u'é'))})
        QCOMPARE(index.find(missing), -1);
    // One past the last position yields an empty string.
    QCOMPARE(index.at(paths.size()), QString());
}

// A new model sends no dataChanged until setUpdatesEnabled(true) is called, which this test leaves
// out on purpose. Neither the forced updates nor the held ones may get through.
void FileProgressTest::rowUpdatesAreSilentWhileDisabled()
{
    VtdlFileProgressModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    bool added = false;
    qint64 back = 0;
    model.start(QStringLiteral("a"), 100, &added, &back);
    // Waits past the update interval, so that the silence cannot be put down to the rate limit.
    QThread::msleep(80);
    model.addBytes(QStringLiteral("a"), 10);
    model.complete(QStringLiteral("a"));
    model.ensure(QStringLiteral("b"), 1, &added);
    model.fail(QStringLiteral("b"), 1);
    // qWait runs the event loop, unlike msleep, so a timer left pending would fire here and be
    // counted.
    QTest::qWait(100);
    QCOMPARE(changed.count(), 0);
}

// State changes are sent at once, while updates of byte counts alone are held until the interval
// has passed. Held rows are merged into the next signal or sent later by a timer. The checks
// depend on real time and on the order of the calls.
void FileProgressTest::dataOnlyUpdatesAreHeldBackAndMerged()
{
    VtdlFileProgressModel model;
    model.add(QStringLiteral("a"), 100, true);
    model.add(QStringLiteral("b"), 100, true);
    model.add(QStringLiteral("c"), 100, true);
    model.setUpdatesEnabled(true);
    // Created after updates are enabled, so that only the signals of the steps below are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    bool added = false;
    qint64 back = 0;

    model.start(QStringLiteral("c"), 100, &added, &back);  // forced: at once
    QCOMPARE(changed.count(), 1);
    model.addBytes(QStringLiteral("a"), 5);  // data only, right after: held
    QCOMPARE(changed.count(), 1);
    model.complete(QStringLiteral("b"));  // forced: carries row 0 along
    QCOMPARE(changed.count(), 2);
    // One signal spans row 0, held since the last step, to row 1, just completed. It ends at
    // column 1 because the path column does not change with progress.
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(changed.at(1).at(1).value<QModelIndex>(), model.index(1, 1));

    // The sleep blocks the event loop, so the third signal comes from addBytes itself and not from
    // a timer.
    QThread::msleep(80);
    model.addBytes(QStringLiteral("c"), 5);  // data only, after the interval
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(2).at(0).value<QModelIndex>(), model.index(2, 0));
    QCOMPARE(changed.at(2).at(1).value<QModelIndex>(), model.index(2, 1));

    // A held update with nothing after it reaches the view by itself, unless
    // the view has gone away meanwhile.
    model.addBytes(QStringLiteral("a"), 5);
    QCOMPARE(changed.count(), 3);
    // wait runs the event loop, which the timer needs in order to fire, and returns as soon as the
    // signal arrives.
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.at(3).at(0).value<QModelIndex>(), model.index(0, 0));
    model.addBytes(QStringLiteral("a"), 5);
    // Disabling must also drop the update held one line earlier; the wait below gives its timer
    // time enough to show otherwise.
    model.setUpdatesEnabled(false);
    QVERIFY(!changed.wait(150));
}

QTEST_MAIN(FileProgressTest)
#include "qtest_file_progress.moc"
