// The proxy's own listing lines against GNU ls run on the same folder in the
// same zone: names that are hard to keep (leading and trailing spaces, arrows
// in names and targets, wide characters), every file type and mode the proxy
// can meet, and times across the clock changes of zones with daylight saving
// time. Names that cannot stand on one line are left out and counted.
#include "proxy/Listing.h"
#include "proxy/ListingFormatter.h"

#include "platform/process.h"
#include "support_proxy_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

using namespace proxy;
using namespace proxytest;

namespace {

// Seconds since the epoch of a UTC date and time.
std::int64_t utc(int y, int mo, int d, int h, int mi, int s = 0) {
    struct tm tm{};
    tm.tm_year = y - 1900;
    // struct tm counts months from 0 and years from 1900, so January 2024 is stored as 0 and 124.
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC whatever TZ says, so the instants stay the same inside a
    // ZoneScope; mktime would shift them by the zone's offset.
    return timegm(&tm);
}

void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    // The first element is the access time, the second the modification time, which the listings
    // show.
    struct timespec times[2] = {{static_cast<time_t>(seconds), nanoseconds},
                                {static_cast<time_t>(seconds), nanoseconds}};
    // Without AT_SYMLINK_NOFOLLOW a link would pass the time on to its target, and a dangling link
    // would fail. The ASSERT leaves just this helper; the calling test goes on, marked as failed.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Sets TZ for the test's process and puts the old value back at the end.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        // Tells an unset TZ from an empty one: the destructor must unset the first and restore the
        // second, as the two can mean different zones.
        had_ = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ now; localtime_r is not required to look at it
        // again by itself.
        tzset();
    }
    ~ZoneScope() {
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// A newline ends a line, it does not start another: "a\nb\n" and "a\nb" both give two lines. Empty
// lines in between are kept, and empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and ends the loop.
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// GNU ls in `folder` with a clean environment: the zone, the C collation
// and literal names.
std::vector<std::string> gnu_ls(const std::string& folder, const std::string& zone,
                                const std::vector<std::string>& names = {}) {
    // The -C makes env change into the folder first, so names are given relative to it and are
    // printed that way. The closing -- keeps a name with a leading dash from being read as an
    // option.
    std::vector<std::string> args = {"-i", "-C", folder, "TZ=" + zone, "LC_ALL=C.UTF-8", "/bin/ls",
                                     "-al", "--full-time", "--group-directories-first", "--quoting-style=literal",
                                     "--"};
    args.insert(args.end(), names.begin(), names.end());
    auto out = platform::run_and_capture("/usr/bin/env", args, std::chrono::seconds(30));
    EXPECT_TRUE(out) << "ls failed in " << folder;
    // A failed run is recorded and gives an empty list, so the comparison in the caller fails as
    // well.
    return out ? split_lines(*out) : std::vector<std::string>{};
}

std::vector<std::string> proxy_ls(int session_fd, const std::string& relative, std::size_t& left_out,
                                  Flavour flavour = Flavour::Unix) {
    std::vector<std::string> lines;
    // Listing::run hands over its lines through the callback and reports the number of skipped
    // names in left_out. A bad status is recorded without stopping, so the caller still gets the
    // lines collected so far.
    int status = Listing::run(session_fd, relative, flavour, [&](const std::string& l) { lines.push_back(l); },
                              left_out);
    EXPECT_EQ(status, 0) << relative;
    return lines;
}

// A session folder full of hard cases below a base folder that nothing else
// touches (it is the listing's "..").
class HardFolder : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = make_temp_dir("listing");
        ASSERT_FALSE(base_.empty());
        dir_ = base_ + "/session";
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    }
    void TearDown() override {
        // The descriptor is still -1 when a test stopped before open_session.
        if (fd_ >= 0) close(fd_);
        remove_tree(base_);
    }

    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void file(const std::string& name, std::size_t size, std::int64_t mtime, long ns = 0) {
        write_file(at(name), std::string(size, 'x'));
        // The time is set after the writing, which would otherwise replace it with the current
        // time.
        set_mtime(at(name), mtime, ns);
    }
    void folder(const std::string& name, std::int64_t mtime, mode_t mode = 0755) {
        ASSERT_EQ(mkdir(at(name).c_str(), mode), 0) << name;
        // mkdir applies the umask and need not honour the special bits, so chmod sets the exact
        // mode, 01777 for example.
        ASSERT_EQ(chmod(at(name).c_str(), mode), 0);
        // Anything created in this folder later moves its time again; a test that expects a fixed
        // time has to set it once more.
        set_mtime(at(name), mtime, 5);
    }
    void link(const std::string& name, const std::string& target, std::int64_t mtime) {
        ASSERT_EQ(symlink(target.c_str(), at(name).c_str()), 0) << name;
        // The largest nanosecond value: a listing that rounded would show the next second.
        set_mtime(at(name), mtime, 999999999);
    }
    // Freezes the folder's own time, then opens it as the session.
    void open_session() {
        // Creating an entry changes the folder's time, so this has to run after the last one is
        // made. The two folders appear in the listing as "." and "..".
        set_mtime(dir_, utc(2024, 6, 1, 12, 0), 1);
        set_mtime(base_, utc(2024, 6, 1, 11, 0), 2);
        fd_ = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }

    std::string base_, dir_;
    int fd_ = -1;
};

// No offset, a whole-hour offset, a daylight saving step of half an hour, and a negative offset
// that is not a whole hour.
constexpr const char* kZones[] = {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns"};

TEST_F(HardFolder, LinesEqualGnuLsForHardNamesTypesAndModes) {
    const std::int64_t t = utc(2024, 1, 31, 12, 34, 56);
    const std::string long_name(255, 'n');
    // 246 single bytes and three characters of 3 bytes: 246 + 9 = 255, the longest file name Linux
    // allows, reached here with fewer characters than bytes.
    const std::string long_wide = std::string(246, 'w') + "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 255 bytes
    const std::vector<std::pair<std::string, std::size_t>> files = {
        {" lead", 1},          {"   three lead", 22},   {"trail ", 333},      {"trail   ", 4444},
        {"   ", 5},            {" ", 6},                 {"in  side", 7},      {"a -> b", 8},
        {"a -> b -> c", 9},    {"->", 10},               {" -> ", 11},         {"-dash", 12},
        {".hidden", 13},       {"...", 14},              {"back\\slash", 15},  {"quote'\"`$", 16},
        {"*star?[x]", 17},     {long_name, 18},          {long_wide, 19},      {"\xc3\xbc composed", 20},
        {"u\xcc\x88 decomposed", 21}, {"\xc2\xa0nbsp", 22}, {"emoji \xf0\x9f\x98\x80", 23},
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", 24},
        {"sep\xe2\x80\xa8line", 25}, {"100%", 26},       {"#", 27},            {"~tilde", 28},
    };
    long ns = 0;
    // The nanoseconds grow by 37037037 per file. The first value needs a leading zero to fill nine
    // digits, the 27th is exactly 999999999, and the 28th wraps round to 37037036.
    for (const auto& [name, size] : files) file(name, size, t + static_cast<std::int64_t>(size), ns = (ns + 37037037) % 1000000000);
    folder(" dir lead", t - 100);
    folder("dir trail ", t - 200);
    folder("sub", t - 300);
    folder("Z upper", t - 400);
    folder("sticky", t - 500, 01777);
    // Sticky without execute for others is shown as a capital T (drwxrwxrwT), while the folder
    // above ends in a small t.
    folder("sticky no x", t - 600, 01776);
    folder("setgid dir", t - 700, 02755);
    link("to sub", "sub", t);                       // a link to a folder sorts with the folders
    link(" lead link", " lead", t);
    link("trail link ", "trail ", t);
    link("arrow -> name", "a -> b", t);
    link("x", " t -> u ", t);                        // dangling, spaces and an arrow in the target
    link("dangling", "nowhere", t);
    link("absolute", "/nonexistent/a b", t);
    link("to long", long_name, t);
    link("\xe6\x97\xa5 link", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt", t);
    file("setuid", 1, t);
    chmod(at("setuid").c_str(), 04755);
    file("setuid no x", 1, t);
    // Setuid and setgid without the execute bits give capital letters: 06644 is shown as
    // -rwSr-Sr--.
    chmod(at("setuid no x").c_str(), 06644);
    file("nothing", 1, t);
    // An ordinary user cannot open this file, but a listing needs just its metadata.
    chmod(at("nothing").c_str(), 0);
    ASSERT_EQ(mkfifo(at("pipe fifo").c_str(), 0640), 0);
    set_mtime(at("pipe fifo"), t, 0);
    {
        int big = open(at("sparse big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(big, 0);
        // 10 << 30 is 10737418240, which does not fit in 32 bits and widens the size column to 11
        // digits for all lines. ftruncate sets the size without writing the data.
        ASSERT_EQ(ftruncate(big, 10ll << 30), 0);
        close(big);
        set_mtime(at("sparse big"), t, 0);
    }
    file("hard a", 3, t);
    // A second name for the same inode, so both lines show a link count of 2. The :: is needed
    // because the fixture's own link() hides the system call.
    ASSERT_EQ(::link(at("hard a").c_str(), at("hard b").c_str()), 0);
    if (geteuid() == 0) {
        // Ids without a name are printed right-aligned; devices give major, minor.
        file("foreign owner", 1, t);
        ASSERT_EQ(lchown(at("foreign owner").c_str(), 54321, 54322), 0);
        // x is a dangling link, so the owner has to be set on the link itself.
        ASSERT_EQ(lchown(at("x").c_str(), 7, 123456), 0);
        // Even root may be refused a device node, as in some containers; the entry is then absent
        // from both listings and the test still holds.
        if (mknod(at("char dev").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
            set_mtime(at("char dev"), t, 0);
        if (mknod(at("block dev").c_str(), S_IFBLK | 0600, makedev(259, 1234)) == 0)
            set_mtime(at("block dev"), t, 0);
    }
    // Times of every shape: before the epoch, nanoseconds, far ahead.
    file("before epoch", 1, -86400 * 365 - 1, 1);
    // Past the year 2038, where a signed 32-bit count of seconds ends.
    file("far ahead", 1, utc(2100, 12, 31, 23, 59, 59), 999999999);
    open_session();

    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        ZoneScope scope(zone);
        // Starts at a value that is not expected, so the check below also notices a run that never
        // sets it.
        std::size_t left_out = 99;
        const std::vector<std::string> ours = proxy_ls(fd_, "", left_out);
        EXPECT_EQ(left_out, 0u);
        const std::vector<std::string> theirs = gnu_ls(dir_, zone);
        // Equal sizes are required first, which keeps the index valid in both lists; comparing
        // line by line then names the one that differs.
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "line " << i;
    }
}

TEST_F(HardFolder, TimesAcrossClockChangesEqualGnuLs) {
    struct Case {
        const char* zone;
        std::vector<std::int64_t> instants;
    };
    const std::vector<Case> cases = {
        // Berlin: 02:30 local twice on 27 Oct 2024 (+0200, then +0100); 02:30
        // on 31 Mar 2024 does not exist, 01:59 and 03:00 do.
        {"Europe/Berlin",
         {utc(2024, 10, 27, 0, 30), utc(2024, 10, 27, 0, 59, 59), utc(2024, 10, 27, 1, 0), utc(2024, 10, 27, 1, 30),
          utc(2024, 3, 31, 0, 59, 59), utc(2024, 3, 31, 1, 0), utc(1980, 4, 6, 1, 0)}},
        // Lord Howe changes by half an hour: 01:45 local twice on 7 Apr 2024
        // (+1100, then +1030); on 6 Oct 2024 02:00 becomes 02:30.
        {"Australia/Lord_Howe",
         {utc(2024, 4, 6, 14, 45), utc(2024, 4, 6, 15, 15), utc(2024, 4, 6, 14, 59, 59), utc(2024, 4, 6, 15, 0),
          utc(2024, 10, 5, 15, 29, 59), utc(2024, 10, 5, 15, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope scope(c.zone);
        int n = 0;
        // The first six letters of the zone keep the two sets apart: "Europe t0" and "Austra t0".
        // The counter starts again for each zone, and the file's position in the list is its
        // number.
        for (std::int64_t instant : c.instants) file(std::string(c.zone).substr(0, 6) + " t" + std::to_string(n++),
                                                     1, instant, 250000000);
    }
    open_session();
    // Each zone lists the files of both cases, so the instants chosen for one zone are also
    // checked in the other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope scope(c.zone);
        std::size_t left_out = 99;
        const std::vector<std::string> ours = proxy_ls(fd_, "", left_out);
        EXPECT_EQ(ours, gnu_ls(dir_, c.zone));
    }
    // Both passes of the repeated hour show the same wall time with their
    // own offsets.
    ZoneScope berlin("Europe/Berlin");
    std::size_t left_out = 0;
    const std::vector<std::string> lines = proxy_ls(fd_, "", left_out);
    // Finds a line by its ending. The size test keeps the subtraction from wrapping below zero,
    // and an empty string for a missing name makes the find in the caller fail.
    auto line_of = [&](const std::string& name) {
        for (const auto& l : lines)
            if (l.size() > name.size() && l.compare(l.size() - name.size(), name.size(), name) == 0) return l;
        return std::string();
    };
    // t0 is 00:30 UTC, and two hours more give 02:30; t3 is 01:30 UTC, and one hour more gives
    // 02:30 again.
    EXPECT_NE(line_of(" Europe t0").find(" 2024-10-27 02:30:00.250000000 +0200 "), std::string::npos);
    EXPECT_NE(line_of(" Europe t3").find(" 2024-10-27 02:30:00.250000000 +0100 "), std::string::npos);
}

TEST_F(HardFolder, SingleEntriesAreListedAsThemselves) {
    const std::int64_t t = utc(2023, 7, 4, 23, 59, 59);
    file(" lead", 3, t, 1);
    folder("sub", t);
    file("sub/inner file ", 4, t, 2);
    link("arrow -> name", " lead", t);
    link("sub link", "sub", t);
    open_session();
    ZoneScope scope("Europe/Berlin");
    // A link asked for by name is shown as the link, with its arrow and target, not as the file it
    // leads to.
    for (const std::string name : {" lead", "arrow -> name"}) {
        std::size_t left_out = 0;
        EXPECT_EQ(proxy_ls(fd_, name, left_out), gnu_ls(dir_, "Europe/Berlin", {name})) << name;
    }
    std::size_t left_out = 0;
    // The proxy prints just the last part of the path, so its line has to equal that of ls run
    // inside sub.
    EXPECT_EQ(proxy_ls(fd_, "sub/inner file ", left_out), gnu_ls(dir_ + "/sub", "Europe/Berlin", {"inner file "}));
    EXPECT_EQ(proxy_ls(fd_, "sub", left_out), gnu_ls(dir_ + "/sub", "Europe/Berlin"));
}

TEST_F(HardFolder, NamesThatCannotStandOnOneLineAreLeftOutAndCounted) {
    const std::int64_t t = utc(2024, 1, 31, 12, 34, 56);
    const std::vector<std::string> bad = {"line\nfeed", "tab\there", "cr\rname", "esc\x1b[31m", "del\x7f",
                                          "c1 \xc2\x85", "latin1 \xe9", "cut \xe6\x97", "overlong \xc0\xaf",
                                          "surrogate \xed\xa0\x80"};
    for (const auto& name : bad) file(name, 1, t);
    // The link's own name is harmless, but its target would break the line. It is the one added to
    // bad.size() below: 10 + 1 = 11.
    link("target with feed", "a\nb", t);
    file("good one", 1, t);
    // This name imitates a whole line of the listing. It holds no control character, so it is kept
    // and must stay part of its own line.
    file("-rw-r--r-- 1 root root 1 2024-01-31 12:34:56.000000000 +0000 forged", 1, t);
    open_session();
    for (Flavour flavour : {Flavour::Unix, Flavour::Windows}) {
        std::size_t left_out = 0;
        const std::vector<std::string> lines = proxy_ls(fd_, "", left_out, flavour);
        EXPECT_EQ(left_out, bad.size() + 1);
        int named = 0;
        for (const auto& l : lines) {
            EXPECT_TRUE(ListingFormatter::is_listable(l)) << l;
            // " good one" is 9 bytes with its leading space, so the comparison covers the
            // separator as well as the name.
            if (l.size() > 9 && l.compare(l.size() - 9, 9, " good one") == 0) ++named;
        }
        EXPECT_EQ(named, 1);
        // ".", "..", the good name and the one that looks like a line.
        EXPECT_EQ(lines.size(), flavour == Flavour::Unix ? 1u + 4u : 5u + 4u + 2u);
    }
    // U+10FFFF is the highest code point and still allowed, as are the line separator U+2028 and
    // the no-break space.
    EXPECT_TRUE(ListingFormatter::is_listable("\xf4\x8f\xbf\xbf \xe2\x80\xa8 \xc2\xa0"));
    EXPECT_FALSE(ListingFormatter::is_listable("\xf4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST_F(HardFolder, DirFlavourShowsLinksAsThemselves) {
    const std::int64_t t = utc(2024, 2, 1, 8, 9, 10);
    folder("trip", t);
    file("trip/big.bin", 5000, t);
    // Creating big.bin moved the folder's time, so it is set back for the 08:09 expected below.
    set_mtime(at("trip"), t, 0);
    link("outside", "/etc/passwd", utc(2020, 5, 6, 7, 8));
    link("trip link", "trip", utc(2020, 5, 6, 7, 8));
    open_session();
    ZoneScope scope("UTC");
    std::size_t left_out = 0;
    const std::vector<std::string> lines = proxy_ls(fd_, "", left_out, Flavour::Windows);
    EXPECT_EQ(lines.at(3), " Directory of S:\\session");
    // Compares whole lines, so the column widths and the spaces count too.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("2024/02/01  08:09    <DIR>          trip"));
    // The link's own size (its target's length) and time, not its target's.
    EXPECT_TRUE(has("2020/05/06  07:08                11 outside"));
    EXPECT_TRUE(has("2020/05/06  07:08                 4 trip link"));
    const std::vector<std::string> inner = proxy_ls(fd_, "trip", left_out, Flavour::Windows);
    // The relative path is appended to the session's folder with a backslash.
    EXPECT_EQ(inner.at(3), " Directory of S:\\session\\trip");
    EXPECT_NE(std::find(inner.begin(), inner.end(), "2024/02/01  08:09              5000 big.bin"), inner.end());
}

}  // namespace
