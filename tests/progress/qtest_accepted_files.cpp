// Accepted batches fed to the items of a download: shares per item, the
// announced totals, later passes, empty folders, retried failures and the
// time-left estimate.
#include "progress/VtdlAcceptedFiles.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlTransferEstimate.h"

#include <QTest>

#include "widgets/VtqwLabel.h"

namespace {

const QString base = QStringLiteral("/srv/dl");

// Items in listing order: a trailing "/" marks a folder, "name:size" a file.
struct Session {
    VtdlDownloadEntryModel model;
    VtdlAcceptedFiles accepted{&model};

    explicit Session(const QStringList& items)
    {
        for (const QString& item : items) {
            const bool folder = item.endsWith(QLatin1Char('/'));
            const QString name = folder ? item.chopped(1) : item.section(QLatin1Char(':'), 0, 0);
            const qint64 size = folder ? -1 : item.section(QLatin1Char(':'), 1).toLongLong();
            VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(name));
            emit entry->fileInformationDetermined(base, name, size, folder);
        }
        accepted.beginPass();
    }
    VtdlDownloadEntry* entry(int row) const { return model.entryAt(row); }
    // What the window does with a start: the item first, then the shares.
    void start(const QString& path, qint64 size)
    {
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.findEntry(path));
        QVERIFY(entry);
        emit entry->fileTransferStarted(path, size);
        accepted.fileStarted(path, size, entry);
    }
    void deliver(const QString& path, qint64 size)
    {
        start(path, size);
        VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.findEntry(path));
        emit entry->dataTransferred(size);
        emit entry->fileTransferCompleted(path);
    }
};

}  // namespace

class AcceptedFilesTest : public QObject {
    Q_OBJECT
private slots:
    void sharedBatchIsSettledAsSizesBecomeKnown()
    {
        Session s({QStringLiteral("a/"), QStringLiteral("f:100"), QStringLiteral("b/")});
        s.accepted.accept(1000, 4, {"a/1", "a/2", "f", "b/1"});
        // The whole batch counts from the start; no item claims bytes it may not have.
        QCOMPARE(s.accepted.totals().bytes_total, 1000u);
        QCOMPARE(s.accepted.totals().files_known, 4u);
        QCOMPARE(s.entry(0)->fileProgressModel()->rowCount(), 2);
        QVERIFY(!s.entry(0)->isMixed());
        QCOMPARE(s.entry(0)->openShares(), 1);

        s.accepted.listed();
        QVERIFY(!s.accepted.totals().any_size_open);
        QVERIFY(!s.entry(0)->isSizeFixed());
        s.start(QStringLiteral("a/1"), 200);
        QVERIFY(!s.entry(0)->isSizeFixed());
        QCOMPARE(s.accepted.totals().bytes_total, 1000u);
        s.start(QStringLiteral("a/2"), 300);
        // a's names have all started; b is what is left of the batch.
        QVERIFY(s.entry(0)->isSizeFixed());
        QCOMPARE(s.entry(0)->totalSize(), 500);
        QVERIFY(s.entry(2)->isSizeFixed());
        QCOMPARE(s.entry(2)->totalSize(), 400);
        QCOMPARE(s.accepted.totals().bytes_total, 1000u);
        QCOMPARE(s.accepted.announcedBytes(), 1000);
    }

    void batchesOfOneItemGiveExactSizesBeforeAnyStart()
    {
        Session s({QStringLiteral("a/"), QStringLiteral("b/")});
        s.accepted.accept(600, 2, {"a/1", "a/2"});
        s.accepted.accept(400, 1, {"b/x"});
        // Moving on to b ends a's acceptance: a's size is final at once.
        QVERIFY(s.entry(0)->isSizeFixed());
        QCOMPARE(s.entry(0)->totalSize(), 600);
        QVERIFY(s.accepted.totals().any_size_open);
        s.accepted.listed();
        QVERIFY(s.entry(1)->isSizeFixed());
        QCOMPARE(s.entry(1)->totalSize(), 400);
        const VtdlDownloadEntryModel::Totals totals = s.accepted.totals();
        QCOMPARE(totals.bytes_total, 1000u);
        QVERIFY(!totals.any_size_open);
        s.start(QStringLiteral("a/1"), 300);
        emit s.entry(0)->dataTransferred(150);
        QCOMPARE(s.entry(0)->statusText(), QStringLiteral("25%"));
    }

    void laterPassesDoNotCountBatchesTwice_data()
    {
        QTest::addColumn<int>("firstPassBatches");
        QTest::newRow("first pass listed") << 3;
        QTest::newRow("first pass stopped after one batch") << 1;
        QTest::newRow("first pass stopped before any batch") << 0;
    }

    void laterPassesDoNotCountBatchesTwice()
    {
        QFETCH(int, firstPassBatches);
        const QList<QStringList> batches{{"a/1", "a/2"}, {"a/3", "b/1"}, {"b/2"}};
        const QList<qint64> sizes{20, 30, 50};
        Session s({QStringLiteral("a/"), QStringLiteral("b/")});
        for (int i = 0; i < firstPassBatches; ++i)
            s.accepted.accept(sizes.at(i), quint64(batches.at(i).size()), batches.at(i));
        if (firstPassBatches == batches.size())
            s.accepted.listed();
        s.accepted.beginPass();
        for (int i = 0; i < batches.size(); ++i)
            s.accepted.accept(sizes.at(i), quint64(batches.at(i).size()), batches.at(i));
        s.accepted.listed();
        QCOMPARE(s.accepted.announcedBytes(), 100);
        QCOMPARE(s.accepted.announcedFiles(), 5u);
        QCOMPARE(s.accepted.totals().bytes_total, 100u);
        QCOMPARE(s.accepted.totals().files_known, 5u);
    }

    void emptyFolderCompletesOnceThePassHasGoneBeyondIt()
    {
        Session s({QStringLiteral("a/"), QStringLiteral("empty/"), QStringLiteral("b/")});
        s.accepted.accept(30, 2, {"a/1", "b/1"});
        s.accepted.listed();
        s.deliver(QStringLiteral("a/1"), 10);
        QVERIFY(!s.entry(1)->isCompleted());
        QCOMPARE(s.entry(1)->statusText(), QStringLiteral("Waiting ..."));
        s.start(QStringLiteral("b/1"), 20);
        QVERIFY(s.entry(1)->isCompleted());
        QCOMPARE(s.entry(1)->statusText(), QStringLiteral("Completed"));
        QVERIFY(!s.entry(2)->isCompleted());
    }

    void retriedFailureEndsCompletedAndCounted()
    {
        Session s({QStringLiteral("a/")});
        s.accepted.accept(30, 2, {"a/1", "a/2"});
        s.accepted.listed();
        VtdlDownloadEntry* a = s.entry(0);
        s.deliver(QStringLiteral("a/1"), 10);
        s.start(QStringLiteral("a/2"), 20);
        emit a->dataTransferred(5);
        emit a->fileTransferFailed(QStringLiteral("a/2"), 0xA003);
        QVERIFY(a->isFailed());
        QCOMPARE(a->statusText(), QStringLiteral("Failed"));
        QVERIFY(a->failureText().startsWith(QStringLiteral("a/2: ")));
        QVERIFY(a->failureText().size() > 6);
        const QModelIndex failedRow = a->fileProgressModel()->index(1, 0);
        QCOMPARE(a->fileProgressModel()->data(failedRow, Qt::ToolTipRole).toString(),
                 VtdlFileProgressModel::reasonLine(0xA003));

        // The next pass reports the file it finished as started and ended
        // again, without bytes, and retries the failed one.
        s.accepted.beginPass();
        s.start(QStringLiteral("a/1"), 10);
        emit a->fileTransferCompleted(QStringLiteral("a/1"));
        s.start(QStringLiteral("a/2"), 20);
        QVERIFY(!a->isFailed());
        QVERIFY(a->failureText().isEmpty());
        emit a->dataTransferred(20);  // the bytes already there count once
        emit a->fileTransferCompleted(QStringLiteral("a/2"));
        QVERIFY(a->isCompleted());
        QCOMPARE(a->statusText(), QStringLiteral("Completed"));
        QCOMPARE(a->fileProgressModel()->completedCount(), 2u);
        QCOMPARE(a->transferred(), 30);
        const VtdlDownloadEntryModel::Totals totals = s.accepted.totals();
        QCOMPARE(totals.files_done, 2u);
        QCOMPARE(totals.bytes_done, 30u);

        // Within one pass a failure still sticks: the completion is refused.
        Session t({QStringLiteral("c:5")});
        emit t.entry(0)->fileTransferStarted(QStringLiteral("c"), 5);
        emit t.entry(0)->fileTransferFailed(QStringLiteral("c"), 0xA003);
        emit t.entry(0)->fileTransferCompleted(QStringLiteral("c"));
        QVERIFY(t.entry(0)->isFailed());
    }

    // The detail dialog of a folder in a shared batch: its size unknown
    // until settled, then true; the count of delivered files after a retry.
    void detailDialogTellsTheTruth()
    {
        Session s({QStringLiteral("a/"), QStringLiteral("b/")});
        s.accepted.accept(60, 3, {"a/1", "a/2", "b/1"});
        s.accepted.listed();
        VtdlDirectoryProgressDialog dialog(s.entry(0));
        QCOMPARE(dialog.bytesLabel()->text(), QStringLiteral("0 bytes / --B [Counting total size ...]"));
        QCOMPARE(dialog.filesLabel()->text(), QStringLiteral("0 files / 2 files"));
        s.start(QStringLiteral("a/1"), 10);
        emit s.entry(0)->fileTransferFailed(QStringLiteral("a/1"), 0xA005);
        s.start(QStringLiteral("a/2"), 20);
        QCOMPARE(dialog.bytesLabel()->text(), QStringLiteral("0 bytes / 30 bytes"));
        emit s.entry(0)->dataTransferred(20);
        emit s.entry(0)->fileTransferCompleted(QStringLiteral("a/2"));
        s.accepted.beginPass();
        s.deliver(QStringLiteral("a/1"), 10);
        QCOMPARE(dialog.bytesLabel()->text(), QStringLiteral("30 bytes / 30 bytes"));
        QCOMPARE(dialog.filesLabel()->text(), QStringLiteral("2 files / 2 files"));
    }

    void suspendedItemsSaySo()
    {
        Session s({QStringLiteral("f:100"), QStringLiteral("d/"), QStringLiteral("g:10")});
        s.accepted.accept(50, 1, {"d/x"});
        s.accepted.listed();
        s.start(QStringLiteral("f"), 100);
        emit s.entry(0)->dataTransferred(40);
        s.start(QStringLiteral("d/x"), 50);
        s.model.setSuspended(true);
        QCOMPARE(s.entry(0)->statusText(), QStringLiteral("Suspended at 40%"));
        QCOMPARE(s.entry(0)->progressValue(), 40);
        QCOMPARE(s.entry(1)->statusText(), QStringLiteral("Suspended at 0%"));
        QCOMPARE(s.entry(2)->statusText(), QStringLiteral("Waiting ..."));
        s.model.setSuspended(false);
        QCOMPARE(s.entry(0)->statusText(), QStringLiteral("40%"));
    }

    void estimateSmoothsTheRate()
    {
        VtdlTransferEstimate estimate;
        QCOMPARE(estimate.text(0, 1000), QStringLiteral("0%"));
        QCOMPARE(estimate.text(0, 0), QString());
        // Most of it found complete at once: the time left follows what
        // arrives, not the jump of the bytes done.
        estimate.sampleRate(10);  // the first second, partly covered: left out
        QCOMPARE(estimate.secondsLeft(600, 1000), -1);
        estimate.sampleRate(100);  // 100 B/s
        QCOMPARE(estimate.secondsLeft(600, 1000), 4);
        QCOMPARE(estimate.text(600, 1000), QStringLiteral("60%, 00:04 left"));
        estimate.sampleRate(300);  // a burst, smoothed
        QCOMPARE(estimate.rate(), 0.3 * 300 + 0.7 * 100);
        QCOMPARE(estimate.text(400, 1000, true), QStringLiteral("40%, suspended"));
        estimate.sampleRate(-5);  // never below nothing
        QCOMPARE(estimate.rate(), 0.7 * (0.3 * 300 + 0.7 * 100));
        estimate.pause();
        QCOMPARE(estimate.secondsLeft(400, 1000), -1);
        QCOMPARE(estimate.text(400, 1000), QStringLiteral("40%"));
        QCOMPARE(estimate.text(1000, 1000), QStringLiteral("100%"));
        QCOMPARE(VtdlTransferEstimate::durationText(3725), QStringLiteral("1:02:05"));
    }

    // The transfer starts (or resumes) somewhere inside the second that the
    // first statistic covers: that sample is no measure of the rate, and as
    // the seed of the average it kept the time left too high for seconds.
    void estimateLeavesOutThePartialFirstSecond()
    {
        VtdlTransferEstimate estimate;
        estimate.sampleRate(0);  // nothing flows yet
        estimate.sampleRate(20);  // 200 B/s from 0.9 s on
        QCOMPARE(estimate.text(0, 2000), QStringLiteral("0%"));
        estimate.sampleRate(200);
        QCOMPARE(estimate.secondsLeft(200, 2000), 9);
        estimate.sampleRate(200);
        QCOMPARE(estimate.secondsLeft(400, 2000), 8);
        // Resumed: the partial second after the pause is left out again.
        estimate.pause();
        estimate.sampleRate(50);
        QCOMPARE(estimate.secondsLeft(400, 2000), -1);
        // The flow stopped before a whole second: the next one is partial too.
        estimate.sampleRate(0);
        estimate.sampleRate(40);
        QCOMPARE(estimate.secondsLeft(400, 2000), -1);
        estimate.sampleRate(400);
        QCOMPARE(estimate.secondsLeft(400, 2000), 4);
    }
};

QTEST_MAIN(AcceptedFilesTest)
#include "qtest_accepted_files.moc"
