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

}  // namespace

class KeptFilesTest : public QObject {
    Q_OBJECT

private slots:
    void journalLivesWhileAFileIsAway()
    {
        QTemporaryDir dest, index;
        const QString journal = index.filePath(QStringLiteral("key.kept"));
        const QString a = dest.filePath(QStringLiteral("a.txt")), b = dest.filePath(QStringLiteral("sub/b.txt"));
        write(a, "old a");
        write(b, "old b");
        VtdlKeptFiles kept;
        kept.set_journal(journal);
        QVERIFY(kept.move_aside(a));
        QVERIFY(kept.move_aside(b));
        QVERIFY(!QFileInfo::exists(a));
        QVERIFY(QFileInfo::exists(journal));
        write(a, "new a");
        kept.settle(a);
        QCOMPARE(read(a), QByteArray("old a"));
        QCOMPARE(read(dest.filePath(QStringLiteral("a (1).txt"))), QByteArray("new a"));
        // b is still away, so the journal stays until it is back.
        QVERIFY(QFileInfo::exists(journal));
        kept.settle_all();
        QCOMPARE(read(b), QByteArray("old b"));
        QVERIFY(!QFileInfo::exists(journal));
        QCOMPARE(QDir(dest.path()).entryList({QStringLiteral(".kept.*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    void aKilledRunIsSettledByTheNext()
    {
        QTemporaryDir dest, index;
        const QString journal = index.filePath(QStringLiteral("key.kept"));
        const QString a = dest.filePath(QStringLiteral("a.txt")), b = dest.filePath(QStringLiteral("b.txt"));
        write(a, "old a");
        write(b, "old b");
        {
            // Killed: nothing settles what this one moved.
            VtdlKeptFiles killed;
            killed.set_journal(journal);
            QVERIFY(killed.move_aside(a));
            QVERIFY(killed.move_aside(b));
            write(b, "server b");
        }
        VtdlKeptFiles next;
        next.set_journal(journal);
        next.settle_journalled(dest.path());
        QCOMPARE(read(a), QByteArray("old a"));
        QCOMPARE(read(b), QByteArray("old b"));
        QCOMPARE(read(dest.filePath(QStringLiteral("b (1).txt"))), QByteArray("server b"));
        QVERIFY(!QFileInfo::exists(journal));
        // Settled once: a second look finds nothing to do.
        next.settle_journalled(dest.path());
        QCOMPARE(QDir(dest.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    void aFileThatCannotMoveIsNotJournalled()
    {
        QTemporaryDir dest, index;
        const QString journal = index.filePath(QStringLiteral("key.kept"));
        VtdlKeptFiles kept;
        kept.set_journal(journal);
        QVERIFY(!kept.move_aside(dest.filePath(QStringLiteral("absent.txt"))));
        QVERIFY(!QFileInfo::exists(journal));
    }
};

QTEST_MAIN(KeptFilesTest)
#include "qtest_kept_files.moc"
