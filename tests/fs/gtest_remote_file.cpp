// Listing lines parsed field by field. The `ls` lines were captured from GNU
// ls on a prepared folder (data/ls_*.txt); the `dir /-C` lines follow Windows
// output with and without the /Q owner column.
#include "fs/VtfsZrpRemoteFile.h"

#include <QDate>
#include <QFile>
#include <QTime>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using fs::VtfsZrpRemoteFile;

namespace {

// Gives listing lines to VtfsZrpRemoteFile and checks the fields it takes out of them. Lines of ls
// mostly pass through parseLs(), which uses a new entry and a new state for each. Lines of dir
// depend on one another: parse() keeps the width of the owner column in its state argument, so one
// state must run through a whole listing, in its order. Head lines of the captured files are
// sorted out with is_head() before parsing. Times without an offset are read in the process's
// zone, which ZoneScope fixes where a test needs it.
std::vector<std::u16string> readLines(const char* name)
{
    QFile file(QString::fromLocal8Bit(qgetenv("VTDL_TEST_DATA")) + QStringLiteral("/fs/data/") +
               QLatin1String(name));
    // ASSERT cannot be used in a function that returns a value; a file that does not open is
    // reported here and gives an empty list.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    std::vector<std::u16string> lines;
    // Blank lines are dropped, among them the empty piece after the last line feed, so the tests'
    // line counts cover only lines with text.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.push_back(QString::fromUtf8(line).toStdU16String());
    }
    return lines;
}

// Means a time in the process's current zone, so the value must be made under the same ZoneScope
// as the parse it is compared with.
QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A listed time with the offset the line gives.
QDateTime listed(int y, int mo, int d, int h, int mi, int s, int offset_minutes)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::OffsetFromUTC, offset_minutes * 60);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return listed(y, mo, d, h, mi, s, 0);
}

// Sets TZ for one test and puts the old value back.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        // A null array means TZ was not set, an empty one that it was set to nothing. The C
        // library reads the two differently, so the unset case has to remove the variable.
        if (saved_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved_);
        tzset();
    }

private:
    QByteArray saved_;
};

// Parses one ls line on its own. The state carries the owner column's width for dir listings; here
// it starts at 0 and is thrown away.
VtfsZrpRemoteFile parseLs(const std::u16string& line)
{
    VtfsZrpRemoteFile entry;
    std::int32_t state = 0;
    entry.parse(line, false, false, false, QString(), state);
    return entry;
}

// What one captured line should give. Owner and group are text even when they look like numbers,
// as in the entry "a b" with 12 and 5678.
struct LsExpected {
    char type;
    const char* permissions;
    std::uint32_t links;
    const char* owner;
    const char* group;
    qint64 size;
    QDateTime modified;
    const char* target;
    bool hidden;
};

}  // namespace

TEST(RemoteFileLs, CapturedListingFieldByField)
{
    const QDateTime common = utc(2024, 1, 31, 12, 34, 56);
    // Of the names beginning with a dot, "." and ".." do not count as hidden while "..." and
    // ".profile" do. ls prints device numbers where the size would stand, so the devices are
    // expected with 0. The link's 14 is the length of "my target file".
    const std::map<QString, LsExpected> expected = {
        {".", {'d', "rwxr-xr-x", 4, "root", "root", 4096, common, "", false}},
        {"..", {'d', "rwxrwxrwt", 25, "root", "root", 4096, utc(2023, 7, 4, 23, 59, 59), "", false}},
        {"dir with space", {'d', "rwxr-xr-x", 2, "root", "root", 4096, common, "", false}},
        {"sub", {'d', "rwxr-xr-x", 2, "root", "root", 4096, common, "", false}},
        {"...", {'-', "rw-r--r--", 1, "root", "root", 2, common, "", true}},
        {".profile", {'-', "rw-r--r--", 1, "root", "root", 4, common, "", true}},
        {"a b", {'-', "rw-r--r--", 1, "12", "5678", 6, common, "", false}},
        {"blockdev", {'b', "rw-r--r--", 1, "root", "root", 0, common, "", false}},
        {"chardev", {'c', "rw-r--r--", 1, "root", "root", 0, common, "", false}},
        {"my link", {'l', "rwxrwxrwx", 1, "root", "root", 14, utc(2024, 2, 1, 8, 9, 10), "my target file", false}},
        {"my target file", {'-', "rw-r--r--", 1, "root", "root", 2, common, "", false}},
        {"two  spaces", {'-', "rw-r--r--", 1, "root", "root", 3, common, "", false}},
    };
    // The lines give +0000; the client's own zone does not matter.
    ZoneScope zone("Asia/Tokyo");
    const std::vector<std::u16string> lines = readLines("ls_full_time.txt");
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_TRUE(VtfsZrpRemoteFile::is_head(lines[0], false));

    std::vector<QString> order;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_FALSE(VtfsZrpRemoteFile::is_head(lines[i], false));
        const VtfsZrpRemoteFile entry = parseLs(lines[i]);
        // The map is sorted by name, so the sequence of the listing is kept apart for the check at
        // the end.
        order.push_back(entry.name());
        const auto found = expected.find(entry.name());
        ASSERT_NE(found, expected.end()) << entry.name().toStdString();
        const LsExpected& e = found->second;
        SCOPED_TRACE(entry.name().toStdString());
        EXPECT_EQ(entry.raw_line().toStdU16String(), lines[i]);
        EXPECT_FALSE(entry.from_dir());
        EXPECT_FALSE(entry.has_error());
        EXPECT_EQ(entry.type(), QLatin1Char(e.type));
        EXPECT_EQ(entry.permissions(), QLatin1String(e.permissions));
        EXPECT_EQ(entry.link_count(), e.links);
        EXPECT_EQ(entry.owner(), QLatin1String(e.owner));
        EXPECT_EQ(entry.group(), QLatin1String(e.group));
        EXPECT_EQ(entry.size(), e.size);
        EXPECT_EQ(entry.modified(), e.modified);
        EXPECT_EQ(entry.modified().toUTC().time(), e.modified.time());
        EXPECT_EQ(entry.link_target(), QLatin1String(e.target));
        EXPECT_EQ(entry.hidden(), e.hidden);
        EXPECT_EQ(entry.is_dir(), e.type == 'd');
        EXPECT_EQ(entry.is_link(), e.type == 'l');
    }
    // --group-directories-first: the directories come first.
    EXPECT_EQ(order[2], QStringLiteral("dir with space"));
    EXPECT_EQ(order[3], QStringLiteral("sub"));
}

TEST(RemoteFileLs, LineWithoutFractionalSecondsStopsAtTheTime)
{
    const std::vector<std::u16string> lines = readLines("ls_no_fraction.txt");
    ASSERT_EQ(lines.size(), 1u);
    // Without a fraction the parse ends at the time: what stands to its left is kept, the time
    // stays null and the name empty.
    const VtfsZrpRemoteFile entry = parseLs(lines[0]);
    EXPECT_EQ(entry.type(), QLatin1Char('-'));
    EXPECT_EQ(entry.permissions(), QStringLiteral("rw-r--r--"));
    EXPECT_EQ(entry.link_count(), 1u);
    EXPECT_EQ(entry.owner(), QStringLiteral("root"));
    EXPECT_EQ(entry.group(), QStringLiteral("root"));
    EXPECT_EQ(entry.size(), 3);
    EXPECT_TRUE(entry.modified().isNull());
    EXPECT_TRUE(entry.name().isEmpty());
}

TEST(RemoteFileLs, TimesAreReadWithTheListedOffsetInAnyZone)
{
    struct Case {
        const char16_t* stamp;
        QDateTime instant;
    };
    // Subtracting the offset gives the instant: 10:00 at +0100 is 09:00 UTC, and 20:30 at -0330 is
    // 24:00, the start of the next year. Fractions are cut, not rounded: 01:59:59.9 stays in
    // second 59.
    const Case cases[] = {
        {u"2024-01-15 10:00:00.5 +0100", utc(2024, 1, 15, 9, 0, 0)},
        {u"2024-07-15 10:00:00.5 +0200", utc(2024, 7, 15, 8, 0, 0)},
        // Berlin's repeated hour on 27 Oct 2024: both passes of 02:30.
        {u"2024-10-27 02:30:00.5 +0200", utc(2024, 10, 27, 0, 30, 0)},
        {u"2024-10-27 02:30:00.5 +0100", utc(2024, 10, 27, 1, 30, 0)},
        // Around the spring change, whose hour 02:00 to 03:00 does not exist.
        {u"2024-03-31 01:59:59.9 +0100", utc(2024, 3, 31, 0, 59, 59)},
        {u"2024-03-31 03:00:00.0 +0200", utc(2024, 3, 31, 1, 0, 0)},
        // Lord Howe goes back half an hour on 7 Apr 2024: 01:45 twice.
        {u"2024-04-07 01:45:00.0 +1100", utc(2024, 4, 6, 14, 45, 0)},
        {u"2024-04-07 01:45:00.0 +1030", utc(2024, 4, 6, 15, 15, 0)},
        {u"2024-10-06 02:30:00.0 +1100", utc(2024, 10, 5, 15, 30, 0)},
        // Offsets west of UTC, and of a half hour.
        {u"2023-12-31 20:30:00.0 -0330", utc(2024, 1, 1, 0, 0, 0)},
    };
    // Each stamp is parsed in every one of these zones, among them the two whose clock changes are
    // listed; reading it in the process's zone would give different instants.
    for (const char* zone : {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/Los_Angeles"}) {
        ZoneScope scope(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + QString::fromUtf16(c.stamp).toStdString());
            const VtfsZrpRemoteFile entry = parseLs(u"-rw-r--r-- 1 u g 1 " + std::u16string(c.stamp) + u" f");
            EXPECT_EQ(entry.modified(), c.instant);
            EXPECT_EQ(entry.name(), QStringLiteral("f"));
        }
    }
    // Both passes of Berlin's repeated hour keep their own offsets.
    EXPECT_EQ(parseLs(u"-rw-r--r-- 1 u g 1 2024-10-27 02:30:00.5 +0200 t").modified().offsetFromUtc(), 7200);
    EXPECT_EQ(parseLs(u"-rw-r--r-- 1 u g 1 2024-10-27 02:30:00.5 +0100 t").modified().offsetFromUtc(), 3600);
    // A line without a readable offset is read in the client's zone, as
    // before, and still gives its name.
    ZoneScope berlin("Europe/Berlin");
    // CEST is no numeric offset, so 10:00 is taken as Berlin summer time, two hours ahead of UTC:
    // 7200 seconds.
    const VtfsZrpRemoteFile bare = parseLs(u"-rw-r--r-- 1 u g 1 2024-07-15 10:00:00.5 CEST summer");
    EXPECT_EQ(bare.modified(), local(2024, 7, 15, 10, 0, 0));
    EXPECT_EQ(bare.modified().offsetFromUtc(), 7200);
    EXPECT_EQ(bare.name(), QStringLiteral("summer"));
}

TEST(RemoteFileLs, HandWrittenLines)
{
    struct Case {
        const char16_t* line;
        const char* name;
        const char* target;
        const char* owner;
        std::uint32_t links;
        qint64 size;
    };
    // In the first line the size is 9 but the target "c  d" has only 4 bytes; the size confirms no
    // arrow, and the first one splits all the same.
    const Case cases[] = {
        // runs of spaces inside link names and targets come back whole
        {u"lrwxrwxrwx 1 u g 9 2024-01-31 12:34:56.1 +0900 a   b -> c  d", "a   b", "c  d", "u", 1, 9},
        // no "->": the rest is the name, the target stays empty
        {u"lrwxrwxrwx 1 u g 9 2024-01-31 12:34:56.1 +0900 lonely link", "lonely link", "", "u", 1, 9},
        // the first token is not a number: it is the owner, no link count
        {u"-rw-r--r-- alice staff 10 2024-01-31 12:34:56.1 +0900 f", "f", "", "alice", 0, 10},
        // access-control marker after the permissions; tabs count as spaces
        {u"-rw-r--r--+ 3\tu g 7 2024-01-31 12:34:56.1 +0900 acl file", "acl file", "", "u", 3, 7},
        {u"-rw-r--r--. 1 u g 8 2024-01-31 12:34:56.1 +0900 ctx", "ctx", "", "u", 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VtfsZrpRemoteFile entry = parseLs(c.line);
        EXPECT_EQ(entry.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(entry.link_target(), QString::fromUtf8(c.target));
        EXPECT_EQ(entry.owner(), QString::fromUtf8(c.owner));
        EXPECT_EQ(entry.link_count(), c.links);
        EXPECT_EQ(entry.size(), c.size);
        EXPECT_EQ(entry.modified(), listed(2024, 1, 31, 12, 34, 56, 9 * 60));
    }
}

TEST(RemoteFileLs, NamesAndTargetsKeepEverySpaceAndArrow)
{
    struct Case {
        const char16_t* line;
        const char16_t* name;
        const char16_t* target;
        char type;
    };
    // Exactly one space after the offset is the separator; what follows belongs to the name, so
    // two spaces before "lead" give a name that begins with one. For links each arrow is a
    // candidate: in "arrow -> name -> a -> b" the rest is 14 bytes after the first, 6 after the
    // second and 1 after the third, so size 6 picks the second. Arrows may share a space: in "->
    // -> -> ->" the candidates leave 5 and 2 bytes, and size 2 picks the later.
    const Case cases[] = {
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000  lead", u" lead", u"", '-'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000    three lead", u"   three lead", u"", '-'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000 trail ", u"trail ", u"", '-'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000 trail   ", u"trail   ", u"", '-'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000    ", u"   ", u"", '-'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000  ", u" ", u"", '-'},
        {u"drwxr-xr-x 2 u g 4096 2024-01-31 12:34:56.1 +0000  dir  ", u" dir  ", u"", 'd'},
        {u"-rw-r--r-- 1 u g 1 2024-01-31 12:34:56.1 +0000 a -> b", u"a -> b", u"", '-'},
        // Links: the size (the target's bytes) says which arrow splits.
        {u"lrwxrwxrwx 1 u g 5 2024-01-31 12:34:56.1 +0000  lead link ->  lead", u" lead link", u" lead", 'l'},
        {u"lrwxrwxrwx 1 u g 6 2024-01-31 12:34:56.1 +0000 trail link  -> trail ", u"trail link ", u"trail ", 'l'},
        {u"lrwxrwxrwx 1 u g 6 2024-01-31 12:34:56.1 +0000 arrow -> name -> a -> b", u"arrow -> name", u"a -> b", 'l'},
        {u"lrwxrwxrwx 1 u g 15 2024-01-31 12:34:56.1 +0000 x -> arrow -> name -> a -> b", u"x",
         u"arrow -> name -> a -> b", 'l'},
        {u"lrwxrwxrwx 1 u g 8 2024-01-31 12:34:56.1 +0000 x ->  t -> u ", u"x", u" t -> u ", 'l'},
        {u"lrwxrwxrwx 1 u g 2 2024-01-31 12:34:56.1 +0000 -> -> -> ->", u"-> ->", u"->", 'l'},
        // Bytes, not characters: three bytes each.
        {u"lrwxrwxrwx 1 u g 13 2024-01-31 12:34:56.1 +0000 日 -> 本 -> 語 フ", u"日",
         u"本 -> 語 フ", 'l'},
        {u"lrwxrwxrwx 1 u g 4 2024-01-31 12:34:56.1 +0000 emoji -> 😀", u"emoji", u"😀", 'l'},
        // A size that confirms no arrow: the first one splits.
        {u"lrwxrwxrwx 1 u g 99 2024-01-31 12:34:56.1 +0000 a -> b -> c", u"a", u"b -> c", 'l'},
    };
    for (const Case& c : cases) {
        const VtfsZrpRemoteFile entry = parseLs(c.line);
        SCOPED_TRACE(QString::fromUtf16(c.line).toStdString());
        EXPECT_EQ(entry.type(), QLatin1Char(c.type));
        EXPECT_EQ(entry.name(), QString::fromUtf16(c.name));
        // Link sizes count UTF-8 bytes, not QString units: the emoji is two units but four bytes,
        // which is the 4 in its line.
        EXPECT_EQ(entry.link_target(), QString::fromUtf16(c.target));
        EXPECT_EQ(entry.modified(), QDateTime(QDate(2024, 1, 31), QTime(12, 34, 56), Qt::UTC));
    }
}

TEST(RemoteFileLs, ErrorAndHeadLines)
{
    const std::u16string error = u"ls: cannot open directory 'locked': Permission denied";
    const VtfsZrpRemoteFile entry = parseLs(error);
    EXPECT_TRUE(entry.has_error());
    // An error line is kept whole, both as the error and as the raw line; name and type stay
    // empty, so has_error() is what tells it from an entry.
    EXPECT_EQ(entry.error_text().toStdU16String(), error);
    EXPECT_EQ(entry.raw_line().toStdU16String(), error);
    EXPECT_TRUE(entry.name().isEmpty());
    EXPECT_EQ(entry.type(), QChar());

    EXPECT_TRUE(VtfsZrpRemoteFile::is_head(u"total", false));
    EXPECT_TRUE(VtfsZrpRemoteFile::is_head(u"total 128", false));
    EXPECT_FALSE(VtfsZrpRemoteFile::is_head(u"tota", false));
    EXPECT_FALSE(VtfsZrpRemoteFile::is_head(u" total", false));
    EXPECT_TRUE(VtfsZrpRemoteFile::is_head(u" Volume in drive C", true));
    // The second argument picks the rules: a total line is a head for ls but not for dir.
    EXPECT_FALSE(VtfsZrpRemoteFile::is_head(u"total 128", true));

    // A size that is not a number ends the parse before the date.
    const VtfsZrpRemoteFile bad = parseLs(u"-rw-r--r-- 1 u g big 2024-01-31 12:34:56.1 +0900 f");
    EXPECT_EQ(bad.owner(), QStringLiteral("u"));
    EXPECT_EQ(bad.size(), 0);
    EXPECT_TRUE(bad.modified().isNull());
    EXPECT_TRUE(bad.name().isEmpty());
    // A date with four parts is refused.
    EXPECT_TRUE(parseLs(u"-rw-r--r-- 1 u g 1 2024-01-31-1 12:34:56.1 +0900 f").modified().isNull());
}

namespace {

// What one dir line should give. The owner keeps the blanks that pad its column, and the type is
// '-' for files.
struct DirExpected {
    QString name;
    QChar type;
    qint64 size;
    QDateTime modified;
    QString owner;
};

// Parses a whole file with one running state, so that a width found in the "." line serves the
// lines after it. The state is a copy, so the final width does not reach the caller; a test that
// checks it runs its own loop.
std::vector<VtfsZrpRemoteFile> parseDirListing(const char* file, bool hidden, bool junction_as_link,
                                               const QString& needle, std::int32_t state = 0)
{
    std::vector<VtfsZrpRemoteFile> entries;
    for (const std::u16string& line : readLines(file)) {
        // Head lines would otherwise become entries and shift the positions that expectDir()
        // compares.
        if (VtfsZrpRemoteFile::is_head(line, true))
            continue;
        VtfsZrpRemoteFile entry;
        entry.parse(line, true, hidden, junction_as_link, needle, state);
        entries.push_back(entry);
    }
    return entries;
}

void expectDir(const std::vector<VtfsZrpRemoteFile>& entries, const std::vector<DirExpected>& expected)
{
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_TRUE(entries[i].from_dir());
        EXPECT_EQ(entries[i].name(), expected[i].name);
        EXPECT_EQ(entries[i].type(), expected[i].type);
        EXPECT_EQ(entries[i].size(), expected[i].size);
        EXPECT_EQ(entries[i].modified(), expected[i].modified);
        EXPECT_EQ(entries[i].owner(), expected[i].owner);
        EXPECT_TRUE(entries[i].permissions().isEmpty());
    }
}

}  // namespace

TEST(RemoteFileDir, WithoutOwnerColumn)
{
    const std::vector<VtfsZrpRemoteFile> entries = parseDirListing("dir_plain.txt", false, false, QString());
    // dir gives minutes and no offset, so the expected times are local with 0 seconds.
    const QDateTime jan31 = local(2024, 1, 31, 12, 34, 0);
    expectDir(entries, {
                           {".", 'd', 0, jan31, QString()},
                           {"..", 'd', 0, jan31, QString()},
                           {"report  final.txt", '-', 12345, local(2024, 1, 30, 9, 5, 0), QString()},
                           {"empty.bin", '-', 0, local(2022, 2, 28, 7, 0, 0), QString()},
                           {"Application Data", 'd', 0, local(2023, 12, 1, 18, 0, 0), QString()},
                           // 12-hour clock: the AM/PM token is no size, so there is no name
                           {QString(), '-', 0, local(2024, 1, 31, 1, 2, 0), QString()},
                       });
    // Still marked as a junction although its type is 'd', because junction_as_link was false.
    EXPECT_TRUE(entries[4].is_junction());
    EXPECT_FALSE(entries[4].hidden());
    // The "." line had no owner in front of its name, so the width is 0.
    EXPECT_EQ(entries[0].owner_width(), 0);
}

TEST(RemoteFileDir, OwnerColumnWidthComesFromTheDotLine)
{
    // 0 means that the width is not known yet; the "." line sets it, and the later lines are cut
    // at it.
    std::int32_t state = 0;
    std::vector<VtfsZrpRemoteFile> entries;
    for (const std::u16string& line : readLines("dir_q.txt")) {
        if (VtfsZrpRemoteFile::is_head(line, true))
            continue;
        VtfsZrpRemoteFile entry;
        // The two switches after the dir mode are on: each entry is marked hidden, and the
        // junction becomes a link.
        entry.parse(line, true, true, true, QString(), state);
        entries.push_back(entry);
    }
    // 14 characters and 9 blanks make 23. "NT AUTHORITY\SYSTEM" has 19 and gets 4 blanks, so both
    // owners fill the same width.
    const QString taro = QStringLiteral("DESKTOP-1\\taro         ");
    const QDateTime jan31 = local(2024, 1, 31, 12, 34, 0);
    expectDir(entries, {
                           {".", 'd', 0, jan31, taro},
                           {"..", 'd', 0, jan31, QStringLiteral("NT AUTHORITY\\SYSTEM    ")},
                           {"report  final.txt", '-', 12345, local(2024, 1, 30, 9, 5, 0), taro},
                           // junction as link, bracketed target dropped
                           {"Application Data", 'l', 0, local(2023, 12, 1, 18, 0, 0), taro},
                       });
    EXPECT_EQ(state, taro.size());
    for (const VtfsZrpRemoteFile& entry : entries) {
        EXPECT_TRUE(entry.hidden());
        EXPECT_EQ(entry.owner_width(), taro.size());
    }
}

TEST(RemoteFileDir, DriveRootWithoutDotLine)
{
    const std::u16string line = u"2024/01/30  09:05             12345 DESKTOP-1\\taro         notes.txt";
    {
        // Neither a "." line nor a needle: the owner stays part of the name.
        std::int32_t state = 0;
        VtfsZrpRemoteFile entry;
        entry.parse(line, true, false, false, QString(), state);
        EXPECT_EQ(entry.name(), QStringLiteral("DESKTOP-1\\taro         notes.txt"));
        EXPECT_TRUE(entry.owner().isEmpty());
        EXPECT_EQ(state, 0);
    }
    {
        // The needle names the file and fixes the width (compared ignoring case).
        std::int32_t state = 0;
        VtfsZrpRemoteFile entry;
        // The line ends in notes.txt, so the 23 characters between the size column and that name
        // must be the owner; the width is left in state for lines that follow.
        entry.parse(line, true, false, false, QStringLiteral("NOTES.TXT"), state);
        EXPECT_EQ(entry.name(), QStringLiteral("notes.txt"));
        EXPECT_EQ(entry.owner(), QStringLiteral("DESKTOP-1\\taro         "));
        EXPECT_EQ(state, 23);
    }
    {
        // A listing known to have no owner column takes the rest as the name.
        std::int32_t state = -1;
        VtfsZrpRemoteFile entry;
        // The text ends in a space and a dot, so from state 0 it could pass for a "." line with
        // the owner "x "; -1 rules that out and is left unchanged.
        entry.parse(u"2024/01/31  12:34    <DIR>          x .", true, false, false, QString(), state);
        EXPECT_EQ(entry.name(), QStringLiteral("x ."));
        EXPECT_EQ(state, -1);
    }
}

TEST(RemoteFileDir, ErrorLineAndUnreadableFields)
{
    std::int32_t state = 0;
    VtfsZrpRemoteFile error;
    error.parse(u"dir: cannot access 'x': No such file or directory", true, true, false, QString(), state);
    EXPECT_TRUE(error.has_error());
    EXPECT_TRUE(error.name().isEmpty());
    EXPECT_FALSE(error.hidden());

    VtfsZrpRemoteFile us_date;
    // A month name is not readable as a date, so the parse ends before the type: <DIR> gives no
    // 'd', and the closing dot sets no width.
    us_date.parse(u"Jan-31-2024  12:34    <DIR>          .", true, true, false, QString(), state);
    EXPECT_FALSE(us_date.has_error());
    EXPECT_TRUE(us_date.modified().isNull());
    EXPECT_EQ(us_date.type(), QChar());
    EXPECT_TRUE(us_date.name().isEmpty());
    // The parse stopped before the name: the caller's hidden mark is not applied.
    EXPECT_FALSE(us_date.hidden());
    EXPECT_EQ(state, 0);
}
