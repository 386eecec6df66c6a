// Keep both's files moved aside: the journal names each move while the file
// is away, so that a run that ends without settling (killed) leaves enough
// for the next one to put the user's file back.
#include "seqop/VtdlKeptFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A download folder holding a.txt and b (at `b_name`), and a journal that is
// not there yet.
struct Folder {
    explicit Folder(const QString& b_name = QStringLiteral("b.txt"))
        : a(dest.filePath(QStringLiteral("a.txt"))), b(dest.filePath(b_name))
    {
        write(a, "old a");
        write(b, "old b");
    }
    VtdlKeptFiles journalled() const
    {
        VtdlKeptFiles kept;
        kept.set_journal(journal);
        return kept;
    }
    QStringList asides() const
    {
        return QDir(dest.path()).entryList({QStringLiteral(".kept.*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dest, index;
    const QString journal = index.filePath(QStringLiteral("key.kept"));
    const QString a, b;
};

}  // namespace

class KeptFilesTest : public QObject {
    Q_OBJECT

private slots:
    void journalLivesWhileAFileIsAway()
    {
        const Folder f(QStringLiteral("sub/b.txt"));
        VtdlKeptFiles kept = f.journalled();
        QVERIFY(kept.move_aside(f.a));
        QVERIFY(kept.move_aside(f.b));
        QVERIFY(!QFileInfo::exists(f.a));
        QVERIFY(QFileInfo::exists(f.journal));
        write(f.a, "new a");
        kept.settle(f.a);
        QCOMPARE(read(f.a), QByteArray("old a"));
        QCOMPARE(read(f.dest.filePath(QStringLiteral("a (1).txt"))), QByteArray("new a"));
        // b is still away, so the journal stays until it is back.
        QVERIFY(QFileInfo::exists(f.journal));
        kept.settle_all();
        QCOMPARE(read(f.b), QByteArray("old b"));
        QVERIFY(!QFileInfo::exists(f.journal));
        QCOMPARE(f.asides(), QStringList());
    }

    void aKilledRunIsSettledByTheNext()
    {
        const Folder f;
        {
            // Killed: nothing settles what this one moved.
            VtdlKeptFiles killed = f.journalled();
            QVERIFY(killed.move_aside(f.a));
            QVERIFY(killed.move_aside(f.b));
            write(f.b, "server b");
        }
        VtdlKeptFiles next = f.journalled();
        next.settle_journalled(f.dest.path());
        QCOMPARE(read(f.a), QByteArray("old a"));
        QCOMPARE(read(f.b), QByteArray("old b"));
        QCOMPARE(read(f.dest.filePath(QStringLiteral("b (1).txt"))), QByteArray("server b"));
        QVERIFY(!QFileInfo::exists(f.journal));
        // Settled once: a second look finds nothing to do.
        next.settle_journalled(f.dest.path());
        QCOMPARE(f.asides(), QStringList());
        QCOMPARE(QDir(f.dest.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void aFileThatCannotMoveIsNotJournalled()
    {
        const Folder f;
        VtdlKeptFiles kept = f.journalled();
        QVERIFY(!kept.move_aside(f.dest.filePath(QStringLiteral("absent.txt"))));
        QVERIFY(!QFileInfo::exists(f.journal));
    }
};

QTEST_MAIN(KeptFilesTest)
#include "qtest_kept_files.moc"
