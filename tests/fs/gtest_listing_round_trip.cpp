// Names, sizes, types, link targets and instants of a real folder, listed by
// the staged proxy and parsed back through the facade, against what lstat and
// readlink say; the listed names then transferred under the same names. The
// proxy and the parser may run in different zones; times sit in the hours
// that zones with daylight saving time live twice.
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "support_real_proxy.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <list>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using fstest::RealSession;

namespace {

// Fills a session's folder with files, folders and links described as Made records, lists it
// through the facade and compares the entries with the file system's own answers. The order
// matters: the session comes first because its folder must exist, then make() for each record,
// then create_connected(), then the listing. Times are kept as UTC seconds. ZoneScope changes TZ
// for the whole process, so the moment a scope opens decides whether the proxy, the parser or both
// work in that zone.
std::int64_t utcSeconds(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch();
}

// Holds TZ at one value for the life of the object. The setting belongs to the process, so scopes
// that overlap must end in reverse order.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : saved_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (saved_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved_);
        tzset();
    }

private:
    QByteArray saved_;
};

struct Made {
    // Raw bytes, as some names are not valid UTF-8; a slash places the entry inside a folder made
    // earlier.
    std::string name;
    char kind;  // 'f' file, 'd' folder, 'l' link
    std::string target;
    std::int64_t mtime;
};

std::string pathOf(const RealSession& s, const std::string& name)
{
    return QFile::encodeName(s.server.session()).toStdString() + "/" + name;
}

// The time is set last because writing the contents would move it. An ASSERT here leaves only this
// helper, so the test goes on after a failed entry.
void make(const RealSession& s, const Made& m)
{
    const std::string path = pathOf(s, m.name);
    if (m.kind == 'd') {
        ASSERT_EQ(mkdir(path.c_str(), 0750), 0) << m.name;
    } else if (m.kind == 'l') {
        ASSERT_EQ(symlink(m.target.c_str(), path.c_str()), 0) << m.name;
    } else {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
        ASSERT_GE(fd, 0) << m.name;
        // The length follows from the name: " lead" has 5 bytes and gets 5 * 3 + 1 = 16. The 1
        // keeps a file from being empty.
        const std::string data(m.name.size() * 3 + 1, 'x');
        ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
        close(fd);
    }
    // Access time first, modification time second. The second one's fraction, .987654321, lies
    // close to the next second, so rounding instead of cutting would show as one second too many.
    const struct timespec times[2] = {{time_t(m.mtime), 123456789}, {time_t(m.mtime), 987654321}};
    // Without AT_SYMLINK_NOFOLLOW the target would get the time, and the call would fail for a
    // link that leads nowhere.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << m.name;
}

QString permissionsOf(mode_t mode)
{
    QString out;
    // 0400 >> i runs from the owner's read bit down to 0001, the others' execute bit, so 0640
    // gives rw-r-----. Set-id and sticky bits are not shown.
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        out += (mode & (0400 >> i)) ? QLatin1Char(letters[i]) : QLatin1Char('-');
    return out;
}

QChar typeOf(mode_t mode)
{
    return QLatin1Char(S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : S_ISFIFO(mode) ? 'p' : '-');
}

// Lists the working directory through the facade, with the hidden names.
std::vector<std::unique_ptr<fs::VtfsZrpRemoteFile>> listAll(RealSession& s)
{
    // The facade fills in plain pointers; each one is handed to a unique_ptr below, so the entries
    // are freed with the returned vector.
    std::vector<fs::VtfsZrpRemoteFile*> raw;
    std::int32_t links = 0;
    s.facade->list_files_ex(s.facade->get_workdir(), raw, links, false, true, false);
    std::vector<std::unique_ptr<fs::VtfsZrpRemoteFile>> out;
    for (auto* f : raw)
        out.emplace_back(f);
    return out;
}

// Every listed entry is one made and agrees with lstat; every made one is listed.
void expectRoundTrip(RealSession& s, const std::vector<Made>& made)
{
    std::map<QString, std::string> expected;
    for (const Made& m : made)
        expected[QString::fromUtf8(m.name.c_str())] = m.name;
    std::size_t seen = 0;
    for (const auto& entry : listAll(s)) {
        if (entry->name() == QStringLiteral(".") || entry->name() == QStringLiteral(".."))
            continue;
        const auto found = expected.find(entry->name());
        ASSERT_NE(found, expected.end()) << "listed but not made: [" << entry->name().toStdString() << "]";
        const std::string path = pathOf(s, found->second);
        SCOPED_TRACE("[" + found->second + "]");
        struct stat st;
        // lstat describes the link itself. Its size is the length of the target, 6 for "a -> b".
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_EQ(entry->type(), typeOf(st.st_mode));
        EXPECT_EQ(entry->permissions(), permissionsOf(st.st_mode));
        EXPECT_EQ(entry->size(), std::int64_t(st.st_size));
        EXPECT_EQ(entry->link_count(), std::uint32_t(st.st_nlink));
        EXPECT_EQ(entry->owner(), QString::fromUtf8(getpwuid(st.st_uid)->pw_name));
        // Two QDateTime values are equal when they mean the same instant, so the entry may carry
        // whatever offset was listed.
        EXPECT_EQ(entry->modified(), QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC));
        EXPECT_EQ(entry->hidden(), found->second[0] == '.');
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            ASSERT_GT(n, 0);
            EXPECT_EQ(entry->link_target(), QString::fromUtf8(target, n));
        } else {
            EXPECT_TRUE(entry->link_target().isEmpty());
        }
        ++seen;
    }
    // The loop finds names that were not made; this count finds made names that were not listed.
    EXPECT_EQ(seen, made.size());
}

}  // namespace

TEST(ListingRoundTrip, HardNamesComeBackAsLstatAndReadlinkGiveThem)
{
    if (fstest::stagedProxyPath().empty())
        GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR";
    const std::int64_t t = utcSeconds(2024, 1, 31, 12, 34, 56);
    const std::vector<Made> made = {
        {" lead", 'f', "", t},
        {"   three lead", 'f', "", t + 1},
        {"trail ", 'f', "", t + 2},
        {"trail   ", 'f', "", t + 3},
        {"   ", 'f', "", t + 4},
        {" ", 'f', "", t + 5},
        {"in  side", 'f', "", t + 6},
        {"a -> b", 'f', "", t + 7},
        {"a -> b -> c", 'f', "", t + 8},
        {"->", 'f', "", t + 9},
        {".hidden  ", 'f', "", t + 10},
        {"back\\slash", 'f', "", t + 11},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", 'f', "", t + 12},
        {"emoji \xf0\x9f\x98\x80 ", 'f', "", t + 13},
        {std::string(255, 'n'), 'f', "", t + 14},
        {" dir lead", 'd', "", t - 1},
        {"dir trail  ", 'd', "", t - 2},
        {" lead link", 'l', " lead", t},
        {"trail link ", 'l', "trail ", t},
        {"arrow -> name", 'l', "a -> b", t},
        {"x", 'l', " t -> u ", t},
        {" -> ", 'l', " -> ", t},
        {"wide -> \xe6\x97\xa5", 'l', "\xe6\x97\xa5 -> \xe6\x9c\xac ", t},
        {"to folder", 'l', " dir lead", t},
        {"absolute", 'l', "/nonexistent/a -> b", t},
    };
    // Names that cannot stand on one line are left out of the listing.
    const std::vector<Made> unlisted = {{"line\nfeed", 'f', "", t}, {"tab\there", 'f', "", t},
                                        {"latin1 \xe9", 'f', "", t}, {"feed target", 'l', "a\nb", t}};
    // Stays open to the end of the test, so proxy and parser both work in Berlin, where t is
    // 13:34:56 +0100.
    ZoneScope server_zone("Europe/Berlin");
    RealSession s;
    for (const Made& m : made)
        make(s, m);
    for (const Made& m : unlisted)
        make(s, m);
    s.create_connected();
    expectRoundTrip(s, made);
}

TEST(ListingRoundTrip, InstantsAcrossClockChangesWhateverTheClientsZone)
{
    if (fstest::stagedProxyPath().empty())
        GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR";
    struct Case {
        const char* server_zone;
        std::vector<std::int64_t> instants;
    };
    // In Berlin 00:30 and 01:30 UTC both read 02:30 on the clock, with +0200 and then +0100; on
    // Lord Howe 14:45 and 15:15 UTC both read 01:45, with +1100 and +1030. Only the listed offset
    // tells them apart.
    const Case cases[] = {
        // Berlin, 27 Oct 2024: 02:00 to 03:00 local twice; 31 Mar 2024: 02:00 to 03:00 skipped.
        {"Europe/Berlin",
         {utcSeconds(2024, 10, 27, 0, 30), utcSeconds(2024, 10, 27, 0, 59, 59), utcSeconds(2024, 10, 27, 1, 0),
          utcSeconds(2024, 10, 27, 1, 30), utcSeconds(2024, 3, 31, 0, 59, 59), utcSeconds(2024, 3, 31, 1, 0)}},
        // Lord Howe, 7 Apr 2024: 01:30 to 02:00 local twice; 6 Oct 2024: 02:00 to 02:30 skipped.
        {"Australia/Lord_Howe",
         {utcSeconds(2024, 4, 6, 14, 45), utcSeconds(2024, 4, 6, 15, 15), utcSeconds(2024, 4, 6, 14, 59, 59),
          utcSeconds(2024, 10, 5, 15, 29, 59), utcSeconds(2024, 10, 5, 15, 30)}},
    };
    for (const Case& c : cases) {
        // The reader shares the server's zone, then sits in one without daylight saving time, then
        // in one offset by a half hour.
        for (const char* client_zone : {c.server_zone, "Asia/Tokyo", "America/St_Johns"}) {
            SCOPED_TRACE(std::string(c.server_zone) + " listed, read in " + client_zone);
            std::vector<Made> made;
            int n = 0;
            for (std::int64_t instant : c.instants)
                made.push_back({"t" + std::to_string(n++), 'f', "", instant});
            made.push_back({"folder", 'd', "", c.instants.front()});
            made.push_back({"link", 'l', "t0", c.instants.back()});
            RealSession s;
            for (const Made& m : made)
                make(s, m);
            {
                // The proxy takes its zone when it starts.
                ZoneScope server_zone(c.server_zone);
                s.create_connected();
            }
            ZoneScope reader_zone(client_zone);
            expectRoundTrip(s, made);
        }
    }
}

TEST(ListingRoundTrip, ListedHardNamesAreTransferredUnderTheSameNames)
{
    if (fstest::stagedProxyPath().empty())
        GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR";
    const std::int64_t t = utcSeconds(2024, 5, 6, 7, 8, 9);
    // "report" and "report " differ only in the closing space, so trimming would merge them. The
    // folder must stand before the file inside it.
    const std::vector<Made> made = {
        {" lead", 'f', "", t},        {"trail  ", 'f', "", t},      {"   ", 'f', "", t},
        {"a -> b", 'f', "", t},       {"report", 'f', "", t},       {"report ", 'f', "", t},
        {" dir lead", 'd', "", t},    {" dir lead/ inner trail ", 'f', "", t},
        {"\xe6\x97\xa5\xe6\x9c\xac ", 'f', "", t},
    };
    RealSession s;
    for (const Made& m : made)
        make(s, m);
    s.create_connected();
    // The sources are the names as the parser gave them, not those in made, so a wrongly parsed
    // name would lead to no file.
    std::list<std::u16string> sources;
    for (const auto& entry : listAll(s)) {
        if (entry->name() != QStringLiteral(".") && entry->name() != QStringLiteral(".."))
            sources.push_back(entry->name().toStdU16String());
    }
    ASSERT_EQ(sources.size(), made.size() - 1);  // the inner file is below a listed folder
    fstest::RecordingTransferHandler handler;
    fs::VtfsZrpTransferOptions options;
    options.add_flags(8);  // the download's option bit
    s.facade->copy_from(sources, s.server.destination().toStdU16String(), options, &handler);
    EXPECT_EQ(handler.events.last(), QStringLiteral("completed")) << handler.events.join('|').toStdString();
    for (const Made& m : made) {
        if (m.kind != 'f')
            continue;
        SCOPED_TRACE("[" + m.name + "]");
        QFile copied(s.server.destination() + QLatin1Char('/') + QString::fromUtf8(m.name.c_str()));
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        // Recomputed by the rule in make(): 19 bytes for "report", 22 for "report ", so swapped
        // files show.
        EXPECT_EQ(copied.readAll().toStdString(), std::string(m.name.size() * 3 + 1, 'x'));
        EXPECT_TRUE(handler.events.contains(QStringLiteral("file_completed:") + QString::fromUtf8(m.name.c_str())));
    }
}
