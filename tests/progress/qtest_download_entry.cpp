// A download entry driven through event sequences: after each event the
// entry's size, state, percentage, status text and current file are checked.
#include "progress/VtdlDownloadEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Each value stands for one signal of the entry, which apply() emits. A new value needs a case
// there, since the switch has no default and would otherwise emit nothing.
enum class Ev { Info, Accepted, Listed, Started, Data, Completed, Failed };

// One event and the state expected after it. The rows fill this aggregate by position, inputs
// first, so a member inserted in the middle shifts the values of every longer row. Members left
// out at the end keep their defaults; the finalState() rows use that and give inputs only, because
// that test does not read the expected members.
struct Step {
    Ev event;
    QString path = {};           // Info: name; Started, Completed, Failed: path
    qint64 number = 0;        // Info and Started: size; Data: bytes; Accepted: accepted bytes; Failed: reason
    QStringList names = {};   // Accepted
    // Expected afterwards
    int value = 0;
    QString text = {};
    // Expected to be -1 as long as nothing has given the item a size. That differs from 0, which
    // is a known size, as for an empty directory after its listing.
    qint64 displayedSize = 0;
    // While this is false the rows expect 0 percent whatever has arrived, because there is no
    // final total to divide by; a started item then reads "In process ...".
    bool sizeFixed = false;
    // Left empty, it says that no file is being transferred after the step.
    QString current = {};
};

const QString base = QStringLiteral("/srv/dl");

// Plays one step by emitting the entry's own signal from outside, as the source of a transfer
// would. The callers check the entry right afterwards without running an event loop, so the entry
// has to take in the event during the emit itself.
void apply(VtdlDownloadEntry& entry, const Step& s, bool directory)
{
    switch (s.event) {
    case Ev::Info:
        emit entry.fileInformationDetermined(base, s.path, s.number, directory);
        break;
    case Ev::Accepted:
        // The file count comes from the list of names, so a row cannot announce a count that
        // disagrees with its names.
        emit entry.filesAccepted(0, s.number, quint64(s.names.size()), s.names);
        break;
    case Ev::Listed:
        emit entry.filesListed(true);
        break;
    case Ev::Started:
        emit entry.fileTransferStarted(s.path, s.number);
        break;
    case Ev::Data:
        emit entry.dataTransferred(s.number);
        break;
    case Ev::Completed:
        emit entry.fileTransferCompleted(s.path);
        break;
    case Ev::Failed:
        // The reason shares the 64-bit number member with sizes and is narrowed here, so a row's
        // reason must fit in 16 bits.
        emit entry.fileTransferFailed(s.path, quint16(s.number));
        break;
    }
}

}  // namespace

// QTest keeps table cells as QVariant values, so the list type has to be known to the meta-type
// system. The macro must stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(QList<Step>)

class DownloadEntryTest : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row. The pair must keep matching names.
    void sequences_data();
    void sequences();
    void finalState_data();
    void finalState();
    void containment_data();
    void containment();
    void signalsOfAFileItem();
    void currentFileSignals();
    void filesOfADirectoryShowTheirProgress();
    void aFolderOfManyFilesKeepsEachFileApart();
    void displayName();
};

// Every row begins with Info, which tells the entry its name, its size and whether it is a
// directory. Each further step builds on the state left by the steps before it, so steps cannot be
// reordered or dropped without working out the later expectations again.
void DownloadEntryTest::sequences_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QList<Step>>("steps");

    // The text turns to "Completed" as soon as 40 + 60 bytes reach the size of 100, ahead of the
    // Completed event. That event then only clears the current file.
    QTest::newRow("file of 100 bytes") << false << QList<Step>{
        {Ev::Info, "f.bin", 100, {}, 0, "Waiting ...", 100, true},
        {Ev::Started, "f.bin", 100, {}, 0, "0%", 100, true, "f.bin"},
        {Ev::Data, {}, 40, {}, 40, "40%", 100, true, "f.bin"},
        {Ev::Data, {}, 60, {}, 100, "Completed", 100, true, "f.bin"},
        {Ev::Completed, "f.bin", 0, {}, 100, "Completed", 100, true},
    };

    // The accepted bytes give a size of 300 at once, but the percentage waits for the listing to
    // end, since more files could still be added. Then 100 of 300 bytes give 33.3, cut to 33, and
    // 250 of 300 give 83.3, cut to 83.
    QTest::newRow("directory of unknown size until listed") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 300, {"d/a", "d/b"}, 0, "Waiting ...", 300, false},
        {Ev::Started, "d/a", 100, {}, 0, "In process ...", 300, false, "d/a"},
        {Ev::Data, {}, 100, {}, 0, "In process ...", 300, false, "d/a"},
        {Ev::Completed, "d/a", 0, {}, 0, "In process ...", 300, false},
        {Ev::Listed, {}, 0, {}, 33, "33%", 300, true},
        {Ev::Started, "d/b", 200, {}, 33, "33%", 300, true, "d/b"},
        {Ev::Data, {}, 150, {}, 83, "83%", 300, true, "d/b"},
        {Ev::Data, {}, 50, {}, 100, "Completed", 300, true, "d/b"},
        {Ev::Completed, "d/b", 0, {}, 100, "Completed", 300, true},
    };

    // A second start leaves 60% on display, so the bar does not jump back before there is
    // something new to show. The next 10 bytes replace the old 60, giving 10% and not 70%, and 90
    // more reach 100.
    QTest::newRow("restarted file rewinds at the next data") << false << QList<Step>{
        {Ev::Info, "f", 100, {}, 0, "Waiting ...", 100, true},
        {Ev::Started, "f", 100, {}, 0, "0%", 100, true, "f"},
        {Ev::Data, {}, 60, {}, 60, "60%", 100, true, "f"},
        {Ev::Started, "f", 100, {}, 60, "60%", 100, true, "f"},
        {Ev::Data, {}, 10, {}, 10, "10%", 100, true, "f"},
        {Ev::Data, {}, 90, {}, 100, "Completed", 100, true, "f"},
        {Ev::Completed, "f", 0, {}, 100, "Completed", 100, true},
    };

    // A batch of accepted names that reaches past the item makes it mixed:
    // its size is then summed from the file sizes once they are all known.
    QTest::newRow("mixed directory") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 999, {"d/a", "d/b", "e/x"}, 0, "Waiting ...", 0, false},
        {Ev::Started, "d/a", 100, {}, 0, "In process ...", 100, false, "d/a"},
        {Ev::Data, {}, 100, {}, 0, "In process ...", 100, false, "d/a"},
        {Ev::Started, "d/a", 100, {}, 0, "In process ...", 100, false, "d/a"},
        {Ev::Listed, {}, 0, {}, 0, "In process ...", 100, false, "d/a"},
        {Ev::Completed, "d/a", 0, {}, 0, "In process ...", 100, false},
        {Ev::Started, "d/b", 300, {}, 25, "25%", 400, true, "d/b"},
        {Ev::Data, {}, 300, {}, 100, "Completed", 400, true, "d/b"},
        {Ev::Completed, "d/b", 0, {}, 100, "Completed", 400, true},
    };

    // The only accepted name lies outside the item, so d/u is first heard of when it starts. Its
    // restart must not add its size again: the total stays 100, not 200. The 30 bytes of the first
    // attempt show as 30% once the listing ends, and the next 100 bytes replace them instead of
    // making 130.
    QTest::newRow("mixed directory counts a restarted unannounced file once") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 999, {"e/x"}, 0, "Waiting ...", 0, false},
        {Ev::Started, "d/u", 100, {}, 0, "In process ...", 100, false, "d/u"},
        {Ev::Data, {}, 30, {}, 0, "In process ...", 100, false, "d/u"},
        {Ev::Started, "d/u", 100, {}, 0, "In process ...", 100, false, "d/u"},
        {Ev::Listed, {}, 0, {}, 30, "30%", 100, true, "d/u"},
        {Ev::Data, {}, 100, {}, 100, "Completed", 100, true, "d/u"},
        {Ev::Completed, "d/u", 0, {}, 100, "Completed", 100, true},
    };

    // Finishing d/a must leave d/b as the current file and its 5 of 20 bytes at 25%. After d/b
    // finishes too, the item shows 100 although only 5 bytes were reported: once all files have
    // ended, their outcome decides and not the byte count.
    QTest::newRow("completing a file that is not current") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 20, {"d/a", "d/b"}, 0, "Waiting ...", 20, false},
        {Ev::Listed, {}, 0, {}, 0, "Waiting ...", 20, true},
        {Ev::Started, "d/a", 10, {}, 0, "0%", 20, true, "d/a"},
        {Ev::Started, "d/b", 10, {}, 0, "0%", 20, true, "d/b"},
        {Ev::Data, {}, 5, {}, 25, "25%", 20, true, "d/b"},
        {Ev::Completed, "d/a", 0, {}, 25, "25%", 20, true, "d/b"},
        {Ev::Completed, "d/b", 0, {}, 100, "Completed", 20, true},
    };

    // A size of 0 gives no ratio to compute, so the start alone takes the item to 100. Before the
    // start it still has to read "Waiting ...", although no bytes are missing even then.
    QTest::newRow("file of 0 bytes") << false << QList<Step>{
        {Ev::Info, "empty", 0, {}, 0, "Waiting ...", 0, true},
        {Ev::Started, "empty", 0, {}, 100, "Completed", 0, true, "empty"},
        {Ev::Data, {}, 0, {}, 100, "Completed", 0, true, "empty"},
        {Ev::Completed, "empty", 0, {}, 100, "Completed", 0, true},
    };

    // The failure drops the shown value from 30 to 0, and the first outcome stands: a completion
    // that comes later for the same path does not turn it into a success.
    QTest::newRow("failed file refuses completion") << false << QList<Step>{
        {Ev::Info, "f", 100, {}, 0, "Waiting ...", 100, true},
        {Ev::Started, "f", 100, {}, 0, "0%", 100, true, "f"},
        {Ev::Data, {}, 30, {}, 30, "30%", 100, true, "f"},
        {Ev::Failed, "f", 0xA001, {}, 0, "Failed", 100, true},
        {Ev::Completed, "f", 0, {}, 0, "Failed", 100, true},
    };

    // "Completed" shown because all bytes are in is not yet an outcome, so a failure that follows
    // must still replace it.
    QTest::newRow("every byte in, then a checksum failure") << false << QList<Step>{
        {Ev::Info, "f", 100, {}, 0, "Waiting ...", 100, true},
        {Ev::Started, "f", 100, {}, 0, "0%", 100, true, "f"},
        {Ev::Data, {}, 100, {}, 100, "Completed", 100, true, "f"},
        {Ev::Failed, "f", 0xA004, {}, 0, "Failed", 100, true},
    };

    // The directory keeps counting while d/b can still go on: after d/a has failed, 10 of 20 bytes
    // show 50%. Only when the last file has ended does the item turn to "Failed", even though that
    // last file succeeded.
    QTest::newRow("a failed file fails the directory wherever it stands") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 20, {"d/a", "d/b"}, 0, "Waiting ...", 20, false},
        {Ev::Listed, {}, 0, {}, 0, "Waiting ...", 20, true},
        {Ev::Started, "d/a", 10, {}, 0, "0%", 20, true, "d/a"},
        {Ev::Failed, "d/a", 0xA005, {}, 0, "0%", 20, true},
        {Ev::Started, "d/b", 10, {}, 0, "0%", 20, true, "d/b"},
        {Ev::Data, {}, 10, {}, 50, "50%", 20, true, "d/b"},
        {Ev::Completed, "d/b", 0, {}, 0, "Failed", 20, true},
    };

    // With no files accepted, the end of the listing turns the unknown size into a fixed 0, but
    // the item goes on waiting. There is no file whose end could finish it, so the event carrying
    // the directory's own path has to.
    QTest::newRow("empty directory completes on its own path") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Listed, {}, 0, {}, 0, "Waiting ...", 0, true},
        {Ev::Completed, "d", 0, {}, 100, "Completed", 0, true},
    };

    // The directory's own path can bring a failure as well, and that outcome too holds against a
    // later completion.
    QTest::newRow("empty directory fails on its own path") << true << QList<Step>{
        {Ev::Info, "d", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Listed, {}, 0, {}, 0, "Waiting ...", 0, true},
        {Ev::Failed, "d", 0xA003, {}, 0, "Failed", 0, true},
        {Ev::Completed, "d", 0, {}, 0, "Failed", 0, true},
    };

    // In a directory, Accepted would set the size to 500 and Listed would fix it. Here both leave
    // the size at -1, and the 10 bytes given at the start do not fill it in either, so no
    // percentage can be shown.
    QTest::newRow("a file does not take directory events") << false << QList<Step>{
        {Ev::Info, "f", -1, {}, 0, "Waiting ...", -1, false},
        {Ev::Accepted, {}, 500, {"f"}, 0, "Waiting ...", -1, false},
        {Ev::Listed, {}, 0, {}, 0, "Waiting ...", -1, false},
        {Ev::Started, "f", 10, {}, 0, "In process ...", -1, false, "f"},
    };
}

// Plays a row into a fresh entry and compares the whole visible state after each step, so a wrong
// state in between is caught even if later steps would correct it.
void DownloadEntryTest::sequences()
{
    QFETCH(bool, directory);
    QFETCH(QList<Step>, steps);
    VtdlDownloadEntry entry(false);
    for (int i = 0; i < steps.size(); ++i) {
        const Step& s = steps.at(i);
        apply(entry, s, directory);
        // Steps are counted from 0. The text goes into the failure messages because the row name
        // alone does not tell which of the steps went wrong.
        const QString where = QStringLiteral("after step %1").arg(i);
        // A failed check returns from the function, so the remaining steps of the row are skipped
        // and the first wrong step is the one reported.
        QVERIFY2(entry.progressValue() == s.value,
                 qPrintable(where + QStringLiteral(": value %1").arg(entry.progressValue())));
        QVERIFY2(entry.statusText() == s.text, qPrintable(where + QStringLiteral(": text ") + entry.statusText()));
        QVERIFY2(entry.displayedSize() == s.displayedSize,
                 qPrintable(where + QStringLiteral(": size %1").arg(entry.displayedSize())));
        QVERIFY2(entry.isSizeFixed() == s.sizeFixed, qPrintable(where + QStringLiteral(": size fixed")));
        QVERIFY2(entry.currentFile() == s.current, qPrintable(where + QStringLiteral(": current ") + entry.currentFile()));
        // The value already equals the expected one here, so this check guards the table itself
        // against a row that expects a percentage outside 0 to 100.
        QVERIFY2(entry.progressValue() >= 0 && entry.progressValue() <= 100, qPrintable(where));
    }
}

void DownloadEntryTest::finalState_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QList<Step>>("steps");
    // Completed and failed are separate columns because an entry without an outcome has both
    // false.
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<qint64>("bytesDone");

    QTest::newRow("completed file") << false << QList<Step>{
        {Ev::Info, "f", 100}, {Ev::Started, "f", 100}, {Ev::Data, {}, 100}, {Ev::Completed, "f"}}
        << true << false << qint64(100);
    // The 40 bytes received before the failure stay counted, although the shown percentage falls
    // to 0 for a failed item.
    QTest::newRow("failed file") << false << QList<Step>{
        {Ev::Info, "f", 100}, {Ev::Started, "f", 100}, {Ev::Data, {}, 40}, {Ev::Failed, "f", 1}}
        << false << true << qint64(40);
    // Here the status text already reads "Completed", yet isCompleted() has to stay false until
    // the Completed event comes.
    QTest::newRow("bytes in but no outcome yet") << false << QList<Step>{
        {Ev::Info, "f", 100}, {Ev::Started, "f", 100}, {Ev::Data, {}, 100}}
        << false << false << qint64(100);
    // The path lies below the directory but was neither accepted nor started, so its completion
    // must not count as the end of d/a.
    QTest::newRow("completion of an unknown path changes nothing") << true << QList<Step>{
        {Ev::Info, "d", -1}, {Ev::Accepted, {}, 10, {"d/a"}}, {Ev::Listed}, {Ev::Completed, "d/zz"}}
        << false << false << qint64(0);
}

void DownloadEntryTest::finalState()
{
    QFETCH(bool, directory);
    QFETCH(QList<Step>, steps);
    QFETCH(bool, completed);
    QFETCH(bool, failed);
    QFETCH(qint64, bytesDone);
    VtdlDownloadEntry entry(false);
    for (const Step& s : steps)
        apply(entry, s, directory);
    QCOMPARE(entry.isCompleted(), completed);
    QCOMPARE(entry.isFailed(), failed);
    QCOMPARE(entry.bytesDone(), bytesDone);
}

void DownloadEntryTest::containment_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("contained");
    QTest::newRow("itself") << "a/b" << true;
    QTest::newRow("below") << "a/b/c" << true;
    QTest::newRow("deeper") << "a/b/c/d.txt" << true;
    // The text "a/bc" begins with "a/b", so comparing the start of the string is not enough: a
    // separator has to follow the item's name.
    QTest::newRow("sibling with the same start") << "a/bc" << false;
    QTest::newRow("parent") << "a" << false;
    QTest::newRow("other") << "x/y" << false;
    QTest::newRow("case differs") << "a/B/c" << false;
    QTest::newRow("empty") << "" << false;
}

void DownloadEntryTest::containment()
{
    QFETCH(QString, path);
    QFETCH(bool, contained);
    VtdlDownloadEntry entry(false);
    // The item is a directory two levels deep, which lets the rows try both its parent and paths
    // below it.
    emit entry.fileInformationDetermined(QStringLiteral("/srv"), QStringLiteral("a/b"), -1, true);
    QCOMPARE(entry.fullPath(), QStringLiteral("/srv/a/b"));
    QCOMPARE(entry.contains(path), contained);
}

void DownloadEntryTest::signalsOfAFileItem()
{
    VtdlDownloadEntry entry(false);
    // The second argument is true when only the byte count moved and false for the other changes.
    // The entry model's tests depend on this difference: data-only updates may be held back there,
    // the others go out at once.
    QSignalSpy updated(&entry, &VtdlDownloadEntry::fileInformationUpdated);
    emit entry.fileInformationDetermined(base, QStringLiteral("f"), 100, false);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("f"));
    QCOMPARE(updated.at(0).at(1).toBool(), false);
    emit entry.fileTransferStarted(QStringLiteral("f"), 100);
    QCOMPARE(updated.count(), 2);
    emit entry.dataTransferred(10);
    QCOMPARE(updated.count(), 3);
    QCOMPARE(updated.at(2).at(1).toBool(), true);
    emit entry.dataTransferred(0);  // nothing new to show
    QCOMPARE(updated.count(), 3);
    emit entry.fileTransferCompleted(QStringLiteral("f"));
    QCOMPARE(updated.count(), 4);
    QCOMPARE(updated.at(3).at(1).toBool(), false);
    // A single file also has a progress record of its own, so callers can count files the same way
    // for files and directories.
    QCOMPARE(entry.fileProgressModel()->rowCount(), 1);
    QCOMPARE(entry.fileProgressModel()->completedCount(), 1u);
}

// Three signals are expected from five events: one for each start and one when the current file
// ends. The completion of d/a sends none, because d/b has taken its place by then; the failure of
// d/b sends an empty path to clear the display.
void DownloadEntryTest::currentFileSignals()
{
    VtdlDownloadEntry entry(false);
    QSignalSpy current(&entry, &VtdlDownloadEntry::currentFileTransferChanged);
    emit entry.fileInformationDetermined(base, QStringLiteral("d"), -1, true);
    emit entry.fileTransferStarted(QStringLiteral("d/a"), 5);
    emit entry.fileTransferStarted(QStringLiteral("d/b"), 7);
    QCOMPARE(entry.currentFileSize(), qint64(7));
    emit entry.fileTransferCompleted(QStringLiteral("d/a"));
    emit entry.fileTransferFailed(QStringLiteral("d/b"), 1);
    QCOMPARE(current.count(), 3);
    QCOMPARE(current.at(0).at(0).toString(), QStringLiteral("d/a"));
    QCOMPARE(current.at(1).at(0).toString(), QStringLiteral("d/b"));
    QCOMPARE(current.at(2).at(0).toString(), QString());
    QVERIFY(entry.currentFile().isEmpty());
}

void DownloadEntryTest::filesOfADirectoryShowTheirProgress()
{
    VtdlDownloadEntry entry(false);
    emit entry.fileInformationDetermined(base, QStringLiteral("d"), -1, true);
    // The accepted name takes row 0 of the file model before anything starts; d/x gets row 1 only
    // when it starts.
    emit entry.filesAccepted(0, 100, 1, QStringList{QStringLiteral("d/a")});
    const VtdlFileProgressModel* files = entry.fileProgressModel();
    QCOMPARE(files->progressAt(0)->progressDescription().text, QStringLiteral("Waiting ..."));
    emit entry.fileTransferStarted(QStringLiteral("d/a"), 100);
    emit entry.dataTransferred(40);
    QCOMPARE(files->progressAt(0)->progressDescription().text, QStringLiteral("40%"));
    // A file the listing never announced waits until its bytes are in.
    emit entry.fileTransferStarted(QStringLiteral("d/x"), 10);
    emit entry.dataTransferred(5);
    QCOMPARE(files->progressAt(1)->progressDescription().text, QStringLiteral("Waiting ..."));
    emit entry.dataTransferred(5);
    QCOMPARE(files->progressAt(1)->progressDescription().text, QStringLiteral("Completed"));
}

// Each file's record, the counters and the item's outcome, with the files
// accepted in batches and ending in a scrambled order: some fail, some fail
// before they start, some start twice.
void DownloadEntryTest::aFolderOfManyFilesKeepsEachFileApart()
{
    const int count = 20000;
    VtdlDownloadEntry entry(false);
    emit entry.fileInformationDetermined(base, QStringLiteral("d"), -1, true);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("d/f%1").arg(i);
    // Twenty batches of 1000 names with 10000 bytes each. Their sizes have to add up to the 200000
    // checked below, instead of each batch replacing the one before.
    for (int first = 0; first < count; first += 1000)
        emit entry.filesAccepted(0, 1000 * 10, 1000, names.mid(first, 1000));
    emit entry.filesListed(true);
    QVERIFY(entry.isSizeFixed());
    QCOMPARE(entry.totalSize(), qint64(count) * 10);

    std::vector<int> order(count);
    // The steps jump through the list: 0, 7919, 15838, then 23757 - 20000 = 3757. Files therefore
    // end far from the order in which they were accepted, and an entry that matched them by
    // position would mix them up.
    for (int i = 0; i < count; ++i)
        order[size_t(i)] = int((qint64(i) * 7919) % count);  // 7919 is prime to count: every file once
    auto fails = [](int i) { return i % 97 == 5; };
    for (const int i : order) {
        const QString& name = names.at(i);
        // This test comes before fails(), so a file that meets both, such as 2139, is refused
        // early. The expectations below test the early case first for the same reason.
        if (i % 89 == 3) {
            emit entry.fileTransferFailed(name, 0xA002);  // refused before its start
            continue;
        }
        emit entry.fileTransferStarted(name, 10);
        emit entry.dataTransferred(4);
        // For files 1, 51, 101 and so on, the first 4 bytes must be dropped at the restart. The
        // sum is then 4 + 6 = 10 and not 14.
        if (i % 50 == 1) {
            emit entry.fileTransferStarted(name, 10);  // again, from the start
            emit entry.dataTransferred(4);
        }
        emit entry.dataTransferred(6);
        if (fails(i))
            emit entry.fileTransferFailed(name, 0xA001);
        else
            emit entry.fileTransferCompleted(name);
    }

    const VtdlFileProgressModel* files = entry.fileProgressModel();
    // Restarts and early failures must find the row made when the file was accepted; a second row
    // for the same path would show up here.
    QCOMPARE(files->rowCount(), count);
    int failed = 0;
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        const VtdlFileProgress* file = VtdlFileProgressModel::progressOf(files->find(names.at(i)));
        QVERIFY2(file, qPrintable(names.at(i)));
        // Looks the row up by path and reads the path back, which shows that lookup and row
        // storage still agree after all the events.
        QCOMPARE(files->pathAt(files->find(names.at(i)).row()), names.at(i));
        const bool early = i % 89 == 3;
        const bool bad = early || fails(i);
        failed += bad;
        // A file that failed after its data still counts its 10 bytes; only those refused before
        // their start count none.
        bytes += early ? 0 : 10;
        QCOMPARE(file->state(), quint32(bad ? VtdlFileProgress::Failed : VtdlFileProgress::Completed));
        QCOMPARE(file->reason(), quint16(early ? 0xA002 : bad ? 0xA001 : 0));
        QCOMPARE(file->transferred(), qint64(early ? 0 : 10));
    }
    QCOMPARE(files->finishedCount(), quint32(count));
    // 225 files are refused early and 207 meet fails(), with 3 in both groups, so 429 fail and
    // 19571 complete.
    QCOMPARE(files->completedCount(), quint32(count - failed));
    QVERIFY(entry.isFailed());
    QVERIFY(!entry.isCompleted());
    QCOMPARE(entry.transferred(), bytes);
    // The text lists at most ten failures one by one and sums up the rest, here 429 - 10 = 419.
    QVERIFY(entry.failureText().contains(QStringLiteral("%1 more failed file(s)").arg(failed - 10)));
}

// The constructor's flag selects the form of the name: false gives the item's name alone, true
// puts the base path in front.
void DownloadEntryTest::displayName()
{
    VtdlDownloadEntry shortName(false);
    VtdlDownloadEntry fullName(true);
    emit shortName.fileInformationDetermined(base, QStringLiteral("d"), -1, true);
    emit fullName.fileInformationDetermined(base, QStringLiteral("d"), -1, true);
    QCOMPARE(shortName.displayName(), QStringLiteral("d"));
    QCOMPARE(fullName.displayName(), QStringLiteral("/srv/dl/d"));
}

// Generates the main() that runs the slots. The moc output has to be included below it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DownloadEntryTest)
#include "qtest_download_entry.moc"
