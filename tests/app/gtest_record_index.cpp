// The client's record index: keys, entries that cannot be used, the lock of
// a running launch and the age limit, on temporary folders.
#include "app/VtdlRecordIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using vtdl::VtdlRecordIndex;

namespace {

// Exercises the index on real files, with a new temporary folder for each test. Entries and
// records are either stored through the index or written by hand, which lets a test plant contents
// that are damaged or point outside the records, and modification times are set back to stand for
// old downloads. Every index() call gives a separate object over the same folder, so two of them
// can play two launches that compete for one key. The checks then look at the index's answers and
// at which files are left on disk.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // A failed ASSERT_ in a void helper returns from the helper only; the test that called it goes
    // on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

void age(const QString& path, int days)
{
    QFile file(path);
    // ReadWrite keeps the contents. WriteOnly alone would empty the file, and an aged entry would
    // no longer name its record.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
}

class RecordIndexTest : public ::testing::Test {
protected:
    QString records() const { return dir_.filePath(QStringLiteral("log/records")); }
    QString record(const char* name) const { return records() + QLatin1Char('/') + QString::fromLatin1(name); }
    VtdlRecordIndex index() const { return VtdlRecordIndex::beside_proxy_log(dir_.filePath(QStringLiteral("log"))); }
    // The base key of the tests. Its folder is dir_ itself, which exists, so other spellings of
    // that path can be compared with it.
    QString key() const { return VtdlRecordIndex::key(QStringLiteral("files.example"), 22, QStringLiteral("s3cret"), dir_.path()); }

    QTemporaryDir dir_;
};

TEST_F(RecordIndexTest, KeyHidesTheSessionAndTellsEachValueApart)
{
    const QString base = key();
    EXPECT_EQ(base.size(), 64);
    EXPECT_FALSE(base.contains(QStringLiteral("s3cret")));
    // The same download spelled differently: the case of the host name and a trailing "/./" on the
    // folder must not change the key.
    EXPECT_EQ(base, VtdlRecordIndex::key(QStringLiteral("FILES.example"), 22, QStringLiteral("s3cret"),
                                         dir_.path() + QStringLiteral("/./")));
    QDir().mkpath(dir_.filePath(QStringLiteral("sub")));
    // The link points back at the folder that contains it, so its path differs from dir_.path()
    // but leads to the same place.
    ASSERT_TRUE(QFile::link(dir_.path(), dir_.filePath(QStringLiteral("link"))));
    EXPECT_EQ(base, VtdlRecordIndex::key(QStringLiteral("files.example"), 22, QStringLiteral("s3cret"),
                                         dir_.filePath(QStringLiteral("link"))));
    // The first four keys change one value each: host, port, session and folder. The last moves
    // one letter from the host to the session: "files.example" + "s3cret" and "files.exampl" +
    // "es3cret" both join to "files.examples3cret", so a key made from plainly joined values could
    // not tell them apart.
    const QString other[] = {
        VtdlRecordIndex::key(QStringLiteral("files.example2"), 22, QStringLiteral("s3cret"), dir_.path()),
        VtdlRecordIndex::key(QStringLiteral("files.example"), 2222, QStringLiteral("s3cret"), dir_.path()),
        VtdlRecordIndex::key(QStringLiteral("files.example"), 22, QStringLiteral("s3cre"), dir_.path()),
        VtdlRecordIndex::key(QStringLiteral("files.example"), 22, QStringLiteral("s3cret"), dir_.filePath(QStringLiteral("sub"))),
        // Values that run together the same way.
        VtdlRecordIndex::key(QStringLiteral("files.exampl"), 22, QStringLiteral("es3cret"), dir_.path()),
    };
    for (const QString& k : other)
        EXPECT_NE(base, k);
}

TEST_F(RecordIndexTest, StoredRecordIsFoundAgain)
{
    const VtdlRecordIndex idx = index();
    write(record("r1.rec"), "record");
    // The record is already on disk, but without an entry for the key it must not be found.
    EXPECT_EQ(idx.find(key()), QString());
    ASSERT_TRUE(idx.store(key(), record("r1.rec")));
    EXPECT_EQ(idx.find(key()), record("r1.rec"));
    write(record("r2.rec"), "record");
    // A second store under the same key replaces the first entry.
    ASSERT_TRUE(idx.store(key(), record("r2.rec")));
    EXPECT_EQ(idx.find(key()), record("r2.rec"));
    idx.remove(key());
    EXPECT_EQ(idx.find(key()), QString());
    // remove() forgets the entry only; the record file stays.
    EXPECT_TRUE(QFileInfo::exists(record("r2.rec")));
}

TEST_F(RecordIndexTest, UnusableEntriesAreDroppedAndTouchNothingOutside)
{
    const VtdlRecordIndex idx = index();
    const QString outside = dir_.filePath(QStringLiteral("elsewhere/precious.txt"));
    write(outside, "keep me");
    write(record("ok.rec"), "record");
    // By its path this record lies inside the records folder, but it resolves to the outside file,
    // so comparing paths as text would not be enough.
    ASSERT_TRUE(QFile::link(outside, record("link.rec")));
    const QByteArray header = "vtdl-record-index 1\n";
    // A usable entry is the header line followed by one absolute record path. Most cases break one
    // thing and keep the rest valid, so that nothing else explains the refusal. "climbing out"
    // begins with the records folder and leaves it through "/../../". "binary" passes its length,
    // 11, because the text contains a zero byte.
    const struct {
        const char* name;
        QByteArray entry;
    } cases[] = {
        {"another format", "vtdl-record-index 2\n" + record("ok.rec").toUtf8() + "\n"},
        {"header only", header},
        {"cut in the path", header + record("ok.rec").toUtf8().left(5)},
        {"extra line", header + record("ok.rec").toUtf8() + "\nmore\n"},
        {"empty", QByteArray()},
        {"binary", QByteArray("\xff\xfe\x00\x01garbage", 11)},
        {"outside the records", header + outside.toUtf8() + "\n"},
        {"climbing out", header + (records() + QStringLiteral("/../../elsewhere/precious.txt")).toUtf8() + "\n"},
        {"relative", header + "records/ok.rec\n"},
        {"link out of the records", header + record("link.rec").toUtf8() + "\n"},
        {"record gone", header + record("gone.rec").toUtf8() + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the find() of the case before has to delete the entry.
        write(idx.entry_path(key()), c.entry);
        EXPECT_EQ(idx.find(key()), QString());
        EXPECT_FALSE(QFileInfo::exists(idx.entry_path(key())));
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo::exists(record("ok.rec")));
    }
    // A record path that cannot be written back is refused at once.
    EXPECT_FALSE(idx.store(key(), record("ok.rec") + QStringLiteral("\nsecond")));
    // The key decides the entry's path, so one with "../" in it could lead out of the index
    // folder.
    EXPECT_FALSE(idx.store(QStringLiteral("../escape"), record("ok.rec")));
}

TEST_F(RecordIndexTest, LockIsHeldUntilReleasedAndTakenFromAnEndedProcess)
{
    VtdlRecordIndex first = index();
    VtdlRecordIndex second = index();
    ASSERT_TRUE(first.claim(key()));
    EXPECT_FALSE(second.claim(key()));
    // Another download of the same server and session is not held up.
    EXPECT_TRUE(second.claim(VtdlRecordIndex::key(QStringLiteral("files.example"), 22, QStringLiteral("other"),
                                                  dir_.path())));
    // The second object gives up the other key first, then takes the base key once the first
    // object has released it.
    second.release();
    first.release();
    EXPECT_TRUE(second.claim(key()));
    second.release();

    // A launch that crashed left its lock behind.
    const QString lock = first.lock_path(key());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Neither the missing delete nor _exit() runs the QLockFile destructor, which would remove
        // the lock file. _exit() also keeps the child out of the test framework's own shutdown.
        auto* held = new QLockFile(lock);
        _exit(held->tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // The child must be reaped before the claim below: until then its process ID still exists and
    // the lock would look owned.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFileInfo::exists(lock));
    EXPECT_TRUE(first.claim(key()));
}

TEST_F(RecordIndexTest, OldEntriesGoWithTheirRecords)
{
    const VtdlRecordIndex idx = index();
    const QString old_key = key();
    const QString new_key = VtdlRecordIndex::key(QStringLiteral("h"), 1, QStringLiteral("new"), dir_.path());
    const QString held_key = VtdlRecordIndex::key(QStringLiteral("h"), 1, QStringLiteral("held"), dir_.path());
    const QString outside = dir_.filePath(QStringLiteral("elsewhere/precious.txt"));
    write(outside, "keep me");
    write(record("old.rec"), "r");
    write(record("new.rec"), "r");
    write(record("held.rec"), "r");
    // No entry names this record, so only its own age can remove it.
    write(record("orphan.rec"), "r");
    ASSERT_TRUE(idx.store(old_key, record("old.rec")));
    ASSERT_TRUE(idx.store(new_key, record("new.rec")));
    ASSERT_TRUE(idx.store(held_key, record("held.rec")));
    const QString outside_key = VtdlRecordIndex::key(QStringLiteral("h"), 1, QStringLiteral("out"), dir_.path());
    write(idx.entry_path(outside_key), "vtdl-record-index 1\n" + outside.toUtf8() + "\n");
    // Ages are set after all the writing, because a write renews the modification time. One day on
    // either side of the limit keeps the cases clear of the limit itself. old.rec stays fresh, so
    // its removal below follows from the age of its entry.
    age(idx.entry_path(old_key), VtdlRecordIndex::kMaxAgeDays + 1);
    age(idx.entry_path(held_key), VtdlRecordIndex::kMaxAgeDays + 1);
    age(idx.entry_path(outside_key), VtdlRecordIndex::kMaxAgeDays + 1);
    age(idx.entry_path(new_key), VtdlRecordIndex::kMaxAgeDays - 1);
    age(record("orphan.rec"), VtdlRecordIndex::kMaxAgeDays + 1);
    VtdlRecordIndex running = index();
    // The held entry is as old as the removed one; the lock of a running launch is what must keep
    // it and its record.
    ASSERT_TRUE(running.claim(held_key));

    idx.prune(QDateTime::currentDateTime());
    EXPECT_FALSE(QFileInfo::exists(idx.entry_path(old_key)));
    EXPECT_FALSE(QFileInfo::exists(record("old.rec")));
    EXPECT_FALSE(QFileInfo::exists(record("orphan.rec")));
    // The entry goes, but the file it names outside the records folder must not go with it.
    EXPECT_FALSE(QFileInfo::exists(idx.entry_path(outside_key)));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(idx.find(new_key), record("new.rec"));
    EXPECT_EQ(idx.find(held_key), record("held.rec"));
}

}  // namespace
