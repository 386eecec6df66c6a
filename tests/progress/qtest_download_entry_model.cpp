// The entry table model: cell texts, lookups, totals, the relayed end of the
// listing and the rate-limited row updates.
#include "progress/VtdlDownloadEntryModel.h"
#include "tests/progress/support_entry_items.h"

#include <QBrush>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Stands in for a real operation: collectSources() is handed this local type, so all it may rely
// on is a callable add_source(). The paths are kept in call order, which lets the test check the
// order too.
struct FakeDownloadOperation {
    QStringList sources;
    void add_source(const QString& path) { sources.append(path); }
};

}  // namespace

class DownloadEntryModelTest : public QObject {
    Q_OBJECT
private slots:
    void metaObjectOrder();
    void addAndIndex();
    void findEntry();
    void cellTexts();
    void failedEntryIsRedInEveryColumn();
    void headers();
    void totals();
    void filesListedReachesEveryEntry();
    void collectSources();
    void updatesBeforeEnablingNeverEmit();
    void dataOnlyUpdateWithinTheIntervalIsMerged();
    void currentFileChangesAlwaysUpdateTheirCell();
};

void DownloadEntryModelTest::metaObjectOrder()
{
    // Connections by signature rely on these.
    const QMetaObject* mo = &VtdlDownloadEntryModel::staticMetaObject;
    // Moc puts signals before slots and keeps the order of declaration within each group, so
    // moving, renaming or adding one of these in the model's class makes this list fail.
    const QStringList expected{"rowHeightUpdateRequested(QModelIndex)", "filesListed(bool)", "_onFilesListed(bool)",
                               "_onCurrentFileTransferChanged(QString)", "_onFileInformationUpdated(QString,bool)"};
    // The offset skips the methods inherited from the base classes. Comparing the count first also
    // catches a method added at the end, which the loop would not reach.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QString::fromLatin1(mo->method(mo->methodOffset() + i).methodSignature()), expected.at(i));
    QCOMPARE(mo->method(mo->methodOffset()).methodType(), QMetaMethod::Signal);
    QCOMPARE(mo->method(mo->methodOffset() + 2).methodType(), QMetaMethod::Slot);
}

void DownloadEntryModelTest::addAndIndex()
{
    VtdlDownloadEntryModel model;
    // The spy has to exist before the first addEntry(), or that insertion would go uncounted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const QModelIndex first = model.addEntry(QStringLiteral("a"));
    const QModelIndex second = model.addEntry(QStringLiteral("b"));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(first.row(), 0);
    QCOMPARE(first.column(), 0);
    QCOMPARE(second.row(), 1);
    QVERIFY(VtdlDownloadEntryModel::entryOf(first));
    // Being a child of the model, an entry is deleted together with it, so an entry pointer must
    // not be used once the model is gone.
    QCOMPARE(VtdlDownloadEntryModel::entryOf(first)->parent(), &model);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    // Any column of a row leads to the same entry, not just column 0.
    QCOMPARE(VtdlDownloadEntryModel::entryOf(model.index(1, 3)), model.entryAt(1));
    // Two rows and four columns exist, so row 2, column 4 and row -1 each lie just outside and
    // must give an invalid index.
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(0, 4).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
}

void DownloadEntryModelTest::findEntry()
{
    VtdlDownloadEntryModel model;
    addItem(model, QStringLiteral("file.txt"), 10, false);
    addItem(model, QStringLiteral("trip"), -1, true);
    // The column tells how the match was made: 0 for the item's own path, 1 for a path somewhere
    // below it.
    QCOMPARE(model.findEntry(QStringLiteral("trip")), model.index(1, 0));
    // A file below a directory is not in the map: found by containment.
    QCOMPARE(model.findEntry(QStringLiteral("trip/photos/a.jpg")), model.index(1, 1));
    // Shares its first letters with "trip" but is not below it, so it must not be matched.
    QVERIFY(!model.findEntry(QStringLiteral("tripod/x")).isValid());
    QVERIFY(!model.findEntry(QStringLiteral("other")).isValid());
}

void DownloadEntryModelTest::cellTexts()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* file = addItem(model, QStringLiteral("file.txt"), 2048, false);
    VtdlDownloadEntry* dir = addItem(model, QStringLiteral("top"), -1, true);
    // Has to be set up before the cells are read, because reading a size text is what sends the
    // request.
    QSignalSpy heights(&model, &VtdlDownloadEntryModel::rowHeightUpdateRequested);

    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("file.txt"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString());
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("2.00 KB"));
    // The name and progress cells read before it sent nothing; the one request comes from the size
    // cell, where 2048 / 1024 gives 2.00 KB.
    QCOMPARE(heights.count(), 1);
    QCOMPARE(heights.at(0).at(0).value<QModelIndex>(), model.index(0, 2));
    QCOMPARE(model.data(model.index(1, 2)).toString(), QString());  // size still open

    // 1572864 / 1048576 is 1.5, shown in MB. Until the listing ends the size may still grow, so
    // the text carries a marker, whose trailing space is part of the expected string.
    emit dir->filesAccepted(0, 1572864, 1, QStringList{QStringLiteral("top/sub/a.bin")});
    QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("1.50 MB [Listing ...] "));
    emit dir->filesListed(true);
    QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("1.50 MB"));

    emit dir->fileTransferStarted(QStringLiteral("top/sub/a.bin"), 2048);
    // The item's own name is cut from the front of the path, since column 0 shows it already.
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("sub/a.bin (2.00 KB)"));
    emit file->fileTransferStarted(QStringLiteral("file.txt"), 2048);
    // For a single file the current file is the item itself, so the cell stays empty although a
    // transfer is running.
    QCOMPARE(model.data(model.index(0, 3)).toString(), QString());

    // A null QIcon has the cache key 0, so this checks that there is a real icon without depending
    // on which one it is.
    QCOMPARE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().cacheKey() != 0, true);
    QVERIFY(!model.data(model.index(0, 1), Qt::DecorationRole).isValid());
    QCOMPARE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
    QVERIFY(!model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    model.setShowFullPath(true);
    // Added after the setting was changed, so the new entry takes the full path as its name.
    VtdlDownloadEntry* full = addItem(model, QStringLiteral("z"), 1, false);
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("/srv/z"));
    QVERIFY(full);
}

void DownloadEntryModelTest::failedEntryIsRedInEveryColumn()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* ok = addItem(model, QStringLiteral("ok"), 10, false);
    VtdlDownloadEntry* bad = addItem(model, QStringLiteral("bad"), 10, false);
    emit ok->fileTransferStarted(QStringLiteral("ok"), 10);
    emit bad->fileTransferStarted(QStringLiteral("bad"), 10);
    emit bad->fileTransferFailed(QStringLiteral("bad"), 0xA003);
    // The failure has to colour the whole row, while the other entry gives no value at all and so
    // leaves the colour to the view.
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model.data(model.index(1, column), Qt::ForegroundRole).value<QBrush>(), QBrush(Qt::red));
        QVERIFY(!model.data(model.index(0, column), Qt::ForegroundRole).isValid());
    }
}

void DownloadEntryModelTest::headers()
{
    VtdlDownloadEntryModel model;
    const QStringList texts{"File/Directory", "Progress", "Size", "File in processing"};
    for (int section = 0; section < 4; ++section) {
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), texts.at(section));
        // Headers are aligned like the cells below them: the progress column is centred, the
        // others are set to the left.
        QCOMPARE(model.headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                 section == 1 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
}

void DownloadEntryModelTest::totals()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntryModel::Totals t = model.totals();
    QCOMPARE(t.files_done, 0u);
    QCOMPARE(t.files_known, 0u);
    QCOMPARE(t.bytes_done, 0u);
    QCOMPARE(t.bytes_total, 0u);
    QCOMPARE(t.any_size_open, false);

    VtdlDownloadEntry* file = addItem(model, QStringLiteral("f"), 100, false);
    emit file->fileTransferStarted(QStringLiteral("f"), 100);
    emit file->dataTransferred(100);
    emit file->fileTransferCompleted(QStringLiteral("f"));
    // Its size is unknown, passed as -1. That must not be added to the byte total, where it would
    // turn 100 into 99; it only raises the open flag.
    VtdlDownloadEntry* dir = addItem(model, QStringLiteral("d"), -1, true);
    t = model.totals();
    QCOMPARE(t.files_done, 1u);
    QCOMPARE(t.files_known, 1u);
    QCOMPARE(t.bytes_done, 100u);
    QCOMPARE(t.bytes_total, 100u);  // the open size adds nothing
    QCOMPARE(t.any_size_open, true);

    // Two more files and 50 more bytes are now known, which makes 1 + 2 = 3 files and 100 + 50 =
    // 150 bytes. After d/a, 2 files and 100 + 20 = 120 bytes are done.
    emit dir->filesAccepted(0, 50, 2, QStringList{QStringLiteral("d/a"), QStringLiteral("d/b")});
    emit dir->fileTransferStarted(QStringLiteral("d/a"), 20);
    emit dir->dataTransferred(20);
    emit dir->fileTransferCompleted(QStringLiteral("d/a"));
    t = model.totals();
    QCOMPARE(t.files_done, 2u);
    QCOMPARE(t.files_known, 3u);
    QCOMPARE(t.bytes_done, 120u);
    QCOMPARE(t.bytes_total, 150u);
    // Still open although the size is no longer -1: the directory's listing has not ended, so more
    // files may follow.
    QCOMPARE(t.any_size_open, true);
}

void DownloadEntryModelTest::filesListedReachesEveryEntry()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* a = addItem(model, QStringLiteral("a"), -1, true);
    VtdlDownloadEntry* b = addItem(model, QStringLiteral("b"), -1, true);
    // Emitted on the model alone; the entries learn of it only because the model passes the signal
    // on to them.
    emit model.filesListed(true);
    QVERIFY(a->isListed());
    QVERIFY(b->isListed());
    QVERIFY(!model.totals().any_size_open);
}

void DownloadEntryModelTest::collectSources()
{
    VtdlDownloadEntryModel model;
    addItem(model, QStringLiteral("one"), 1, false);
    addItem(model, QStringLiteral("two"), -1, true);
    addItem(model, QStringLiteral("three"), 3, false);
    FakeDownloadOperation operation;
    model.collectSources(&operation);
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments. The full paths are expected in row order, for files and directories alike.
    QCOMPARE(operation.sources, (QStringList{"/srv/one", "/srv/two", "/srv/three"}));
}

void DownloadEntryModelTest::updatesBeforeEnablingNeverEmit()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* entry = addItem(model, QStringLiteral("d"), -1, true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Waits past the 75 ms interval, so that missing row updates can only come from updates not
    // being enabled and not from the rate limit.
    QThread::msleep(80);
    emit entry->filesAccepted(0, 10, 1, QStringList{QStringLiteral("d/a")});
    emit entry->fileTransferStarted(QStringLiteral("d/a"), 10);
    emit entry->dataTransferred(5);
    emit entry->fileTransferCompleted(QStringLiteral("d/a"));
    // Runs the event loop long enough for a delayed update to arrive, which a plain sleep would
    // not do.
    QTest::qWait(100);
    // Only the two current-file changes reached the view, each for column 3.
    QCOMPARE(changed.count(), 2);
    for (const QList<QVariant>& args : changed) {
        QCOMPARE(args.at(0).value<QModelIndex>(), model.index(0, 3));
        QCOMPARE(args.at(1).value<QModelIndex>(), model.index(0, 3));
    }
}

void DownloadEntryModelTest::dataOnlyUpdateWithinTheIntervalIsMerged()
{
    VtdlDownloadEntryModel model;
    VtdlDownloadEntry* a = addItem(model, QStringLiteral("a"), 100, false);
    VtdlDownloadEntry* b = addItem(model, QStringLiteral("b"), 100, false);
    // Started before updates are enabled and before the spy exists, so this start does not disturb
    // the counts below.
    emit a->fileTransferStarted(QStringLiteral("a"), 100);
    model.setUpdatesEnabled(true);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    emit b->fileTransferStarted(QStringLiteral("b"), 100);  // forced
    // Only a lower bound is checked, since a start may also repaint the current-file cell on its
    // own. Later checks compare with the count taken here.
    const int afterStart = int(changed.count());
    QVERIFY(afterStart >= 1);
    emit a->dataTransferred(10);  // data only, within 75 ms: held back
    QCOMPARE(changed.count(), afterStart);
    emit b->fileTransferCompleted(QStringLiteral("b"));  // forced: covers rows 0 and 1
    const QList<QVariant> last = changed.constLast();
    QCOMPARE(last.at(0).value<QModelIndex>(), model.index(0, 0));
    // The range spans the held-back row 0 and the changed row 1 but ends at column 2, because the
    // current-file cell has updates of its own.
    QCOMPARE(last.at(1).value<QModelIndex>(), model.index(1, 2));
    // An empty role list tells the view that every role may have changed, so colours are read
    // again along with the texts.
    QVERIFY(last.at(2).value<QList<int>>().isEmpty());

    // Sleeps without running the event loop, so no delayed update can slip in and the next one is
    // sent directly by the data event.
    QThread::msleep(80);
    const int before = int(changed.count());
    emit a->dataTransferred(10);  // data only, interval passed
    QCOMPARE(changed.count(), before + 1);
    QCOMPARE(changed.constLast().at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(changed.constLast().at(1).value<QModelIndex>(), model.index(0, 2));

    // Held back with nothing after it (a stalled transfer): still shown.
    emit b->dataTransferred(10);
    QCOMPARE(changed.count(), before + 1);
    // Waiting runs the event loop, which lets the delayed update go out without any further event
    // from an entry.
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.count(), before + 2);
    QCOMPARE(changed.constLast().at(0).value<QModelIndex>(), model.index(1, 0));
    QCOMPARE(changed.constLast().at(1).value<QModelIndex>(), model.index(1, 2));
    // Twice the interval passes in silence, so the delayed update is sent once and does not
    // repeat.
    QVERIFY(!changed.wait(150));  // nothing left pending
}

void DownloadEntryModelTest::currentFileChangesAlwaysUpdateTheirCell()
{
    VtdlDownloadEntryModel model;
    addItem(model, QStringLiteral("x"), 1, false);
    VtdlDownloadEntry* dir = addItem(model, QStringLiteral("d"), -1, true);
    // Updates are left disabled in this test, yet both changes must come through: the current-file
    // cell does not depend on that switch.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    emit dir->fileTransferStarted(QStringLiteral("d/a"), 1);
    emit dir->fileTransferCompleted(QStringLiteral("d/a"));
    // The start and the clearing both repaint the cell of row 1.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>(), model.index(1, 3));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QString());
}

// Chosen over the guiless variant because the cell tests handle icons and brushes, which belong to
// the GUI module.
QTEST_MAIN(DownloadEntryModelTest)
#include "qtest_download_entry_model.moc"
