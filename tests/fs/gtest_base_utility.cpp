// Size and speed texts, size parsing, throughput icons, path helpers,
// wide formatting and the layer's date-time.
#include "fs/base/VtfsUtility.h"
#include "fs/base/VtfsZrpDateTime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <ostream>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Number texts depend on the default locale, for example "1,023" against "1.023" in German. Fixing
// it before the first test makes the expected texts hold on a machine with any language setting.
class EnglishLocale : public testing::Environment {
public:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership and deletes the object; the pointer exists to give the call a place at namespace
// scope and must not be deleted here.
const testing::Environment* const kEnglish = testing::AddGlobalTestEnvironment(new EnglishLocale);

// A byte count and its text under the English locale.
struct SizeCase {
    qint64 bytes;
    const char* text;
};

class DataSizeText : public testing::TestWithParam<SizeCase> {};

TEST_P(DataSizeText, UnitBoundaries)
{
    EXPECT_EQ(VtfsUtility::dataSizeText(GetParam().bytes).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DataSizeText,
                         testing::Values(SizeCase{0, "0 bytes"}, SizeCase{1023, "1,023 bytes"},
                                         SizeCase{1024, "1.00 KB"}, SizeCase{1536, "1.50 KB"},
                                         SizeCase{307200, "300.00 KB"}, SizeCase{1048576, "1.00 MB"},
                                         SizeCase{1572864, "1.50 MB"}, SizeCase{1073741824, "1.00 GB"},
                                         SizeCase{1099511627776, "1.00 TB"}, SizeCase{-1536, "-1.50 KB"},
                                         SizeCase{std::numeric_limits<qint64>::max(), "8.00 EB"},
                                         SizeCase{std::numeric_limits<qint64>::min(), "-8.00 EB"}));

// Sets the default locale for one test and restores English afterwards.
class LocaleScope {
public:
    // The default is shared by the whole process and is picked up by QLocale objects created
    // afterwards.
    explicit LocaleScope(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    // Goes back to the fixed English default, not to the one found on entry, so scopes cannot be
    // nested. It also runs when an assertion leaves the test early.
    ~LocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

// In French the size text changes both its decimal sign and its unit ("Mo", "ko"). The speed text
// takes the decimal comma but keeps "MB/s".
TEST(DataSizeText, OtherLocalesKeepTheirOwnQuantifiers)
{
    const LocaleScope french("fr_FR");
    EXPECT_EQ(VtfsUtility::dataSizeText(1572864), QStringLiteral("1,50 Mo"));
    EXPECT_EQ(VtfsUtility::dataSizeText(1536), QStringLiteral("1,50 ko"));
    double rate = 0;
    EXPECT_EQ(VtfsUtility::speedText(1572864, 1000, false, rate), QStringLiteral("1,50 MB/s"));
}

// Bytes moved in a time in milliseconds, with the text and the numeric rate expected from them.
struct SpeedCase {
    qint64 bytes;
    qint64 ms;
    bool bit_rate;
    const char* text;
    // In the unit chosen by bit_rate: bytes per second when false, bits per second when true.
    // 1,500,000 bytes in 1000 ms are 1.5e6 or 12e6.
    double rate;
};

class SpeedText : public testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedText, TextAndRate)
{
    const SpeedCase& c = GetParam();
    // Starts at a value that no row expects, so the rows without elapsed time prove that 0 is
    // really written and not just left over.
    double rate = -1;
    EXPECT_EQ(VtfsUtility::speedText(c.bytes, c.ms, c.bit_rate, rate).toStdString(), c.text);
    EXPECT_DOUBLE_EQ(rate, c.rate);
}

// Byte rates step by 1024 and bit rates by 1000. 1024 bytes in 500 ms are 2048 bytes per second,
// "2.00 KB/s"; 999 bytes in a second are 7992 bits, "7.99 kbps". Below the first step the number
// has no decimals, as in "500 B/s" and "800 bps". A negative time is treated like zero time.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedText,
    testing::Values(SpeedCase{1572864, 1000, false, "1.50 MB/s", 1572864.0},
                    SpeedCase{500, 1000, false, "500 B/s", 500.0}, SpeedCase{1024, 500, false, "2.00 KB/s", 2048.0},
                    SpeedCase{1500000, 1000, true, "12.00 Mbps", 12e6},
                    SpeedCase{125000, 1000, true, "1.00 Mbps", 1e6}, SpeedCase{999, 1000, true, "7.99 kbps", 7992.0},
                    SpeedCase{100, 1000, true, "800 bps", 800.0},
                    // No elapsed time: no rate, rather than a division by zero.
                    SpeedCase{1000, 0, false, "0 B/s", 0.0}, SpeedCase{1000, -5, true, "0 bps", 0.0}));

TEST(NumericPrefix, StopsAtTheFirstForeignCharacter)
{
    // Digits, separators, spaces and unit letters are kept. The flag decides about "i": without it
    // "1.50 MiB" runs up to the "B", with it the prefix already ends before the "i". A text that
    // starts with a foreign character gives an empty result.
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("1.50 MiB"), false), QStringLiteral("1.50 Mi"));
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("1.50 MiB"), true), QStringLiteral("1.50 M"));
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("1,023 bytes"), false), QStringLiteral("1,023 "));
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("9.22 EB"), true), QStringLiteral("9.22 E"));
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("x12"), false), QString());
    // Digits of a locale with its own, as in a byte count formatted for ar_EG.
    EXPECT_EQ(VtfsUtility::numericPrefix(QStringLiteral("\u0665\u0660\u0660 B"), false),
              QStringLiteral("\u0665\u0660\u0660 "));
}

// A size as typed and the byte count read from it; -1 stands for refused input, which keeps it
// apart from a valid 0.
struct ParseCase {
    const char* text;
    bool bit_rate;
    qint64 value;
};

class ParseDataSize : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseDataSize, Table)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(VtfsUtility::parseDataSize(QString::fromUtf8(c.text), c.bit_rate), c.value) << c.text;
}

// The flag narrows the accepted suffixes: "10 MiB" and "100MB" are read without it and refused
// with it, while a small "b" is refused even without it. The multiplier stays 1024-based in both
// modes, so "100k" is 102,400. Group commas are dropped, making "1,000K" 1000 * 1024 = 1,024,000.
// Spaces may follow the number.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ParseDataSize,
    testing::Values(ParseCase{"10 MiB", false, 10485760}, ParseCase{"10 MiB", true, -1},
                    ParseCase{"100MB", false, 104857600}, ParseCase{"100MB", true, -1},
                    ParseCase{"100Mb", false, -1}, ParseCase{"100b", false, -1}, ParseCase{"1,000K", true, 1024000},
                    ParseCase{"100k", true, 102400}, ParseCase{"5 M", true, 5242880}, ParseCase{"5   ", true, 5},
                    ParseCase{"5i", false, 5}, ParseCase{"12345", true, 12345}, ParseCase{"1G", true, 1073741824},
                    ParseCase{"7E", true, 8070450532247928832}, ParseCase{"0", true, 0}));

// Spaces may follow the digits but not lead them, and signs, fractions and a second unit letter
// are refused. The upper edge is exact: 8192P is 2^13 * 2^50 = 2^63, one more than a qint64 holds,
// whereas 8191P still fits. 8E is the same 2^63.
INSTANTIATE_TEST_SUITE_P(
    BadInputs, ParseDataSize,
    testing::Values(ParseCase{"", true, -1}, ParseCase{"K", true, -1}, ParseCase{"  M", true, -1},
                    ParseCase{" 5", true, -1}, ParseCase{"1.5M", true, -1}, ParseCase{"-5", true, -1},
                    ParseCase{"+5", true, -1}, ParseCase{"5X", true, -1}, ParseCase{"5MM", true, -1},
                    ParseCase{"abc", true, -1}, ParseCase{"\xef\xbc\x91\xef\xbc\x92", true, -1},  // full-width 12
                    // Numbers beyond 32 bits read as 0; products beyond 63 bits are refused.
                    ParseCase{"99999999999", true, 0}, ParseCase{"8E", true, -1},
                    ParseCase{"2147483647E", true, -1}, ParseCase{"8192P", true, -1},
                    ParseCase{"8191P", true, 8191LL << 50}));

// A typed speed limit, the text it is replaced by and the limit in numbers, where 0 means no
// limit.
struct LimitCase {
    const char* text;
    const char* normalised;
    qint64 limit;
};

class NormalizeSpeedLimitText : public testing::TestWithParam<LimitCase> {};

TEST_P(NormalizeSpeedLimitText, TextAndLimit)
{
    const LimitCase& c = GetParam();
    // A start value other than 0 shows that the limit is written for refused texts too.
    qint64 limit = 42;
    EXPECT_EQ(VtfsUtility::normalizeSpeedLimitText(QString::fromUtf8(c.text), limit).toStdString(), c.normalised);
    EXPECT_EQ(limit, c.limit);
}

// A usable text is returned unchanged, group comma included. What cannot be read, overflows or
// comes out as 0 becomes "Unlimited" with limit 0, so a typing error never leaves an old limit in
// force. "100MB" is refused, as it is by parseDataSize with the bit-rate flag set.
INSTANTIATE_TEST_SUITE_P(Table, NormalizeSpeedLimitText,
                         testing::Values(LimitCase{"100M", "100M", 104857600}, LimitCase{"10M", "10M", 10485760},
                                         LimitCase{"1M", "1M", 1048576}, LimitCase{"100K", "100K", 102400},
                                         LimitCase{"2,048", "2,048", 2048}, LimitCase{"Unlimited", "Unlimited", 0},
                                         LimitCase{"unlimited", "Unlimited", 0}, LimitCase{"0", "Unlimited", 0},
                                         LimitCase{"", "Unlimited", 0}, LimitCase{"abc", "Unlimited", 0},
                                         LimitCase{"100MB", "Unlimited", 0}, LimitCase{"8E", "Unlimited", 0}));

// A rate and the icon file expected for it; the rows sit close to both sides of the cuts between
// icons.
struct IconCase {
    double rate;
    const char* name;
};

class SpeedIcon : public testing::TestWithParam<IconCase> {};

TEST_P(SpeedIcon, BandEdges)
{
    EXPECT_EQ(VtfsUtility::speedIconName(GetParam().rate).toStdString(), GetParam().name) << GetParam().rate;
}

// From 1e7 on each band spans one power of ten, cut into thirds on a logarithmic scale. For 1e7 to
// 1e8 the cuts are 10^(7 1/3), about 2.154e7, and 10^(7 2/3), about 4.642e7, so 2.15e7 is low and
// 2.16e7 is middle. NaN fails every ordered comparison and has to end at 0bps by its own path, not
// fall through to the top icon. Rates above the last band, infinity included, stay at 100G_high.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedIcon,
    testing::Values(IconCase{std::nan(""), "0bps.svg"}, IconCase{-3.0, "0bps.svg"}, IconCase{0.0, "0bps.svg"},
                    IconCase{0.5, "0bps.svg"}, IconCase{0.999, "0bps.svg"}, IconCase{1.0, "10M_low.svg"},
                    // The lowest band is cut at 10^(7/3) and 10^(14/3).
                    IconCase{215.0, "10M_low.svg"}, IconCase{216.0, "10M_middle.svg"},
                    IconCase{46415.0, "10M_middle.svg"}, IconCase{46417.0, "10M_high.svg"},
                    IconCase{9.99e6, "10M_high.svg"}, IconCase{1e7, "100M_low.svg"},
                    IconCase{2.15e7, "100M_low.svg"}, IconCase{2.16e7, "100M_middle.svg"},
                    IconCase{4.64e7, "100M_middle.svg"}, IconCase{4.65e7, "100M_high.svg"},
                    IconCase{1e8, "1G_low.svg"}, IconCase{5e8, "1G_high.svg"}, IconCase{1e9, "10G_low.svg"},
                    IconCase{3e9, "10G_middle.svg"}, IconCase{9.99e9, "10G_high.svg"},
                    IconCase{1e10, "100G_low.svg"}, IconCase{1e12, "100G_high.svg"},
                    IconCase{std::numeric_limits<double>::infinity(), "100G_high.svg"}));

TEST(SpeedIcon, EveryBandIconIsCompiledIn)
{
    int argc = 1;
    char name[] = "gtest_base_utility";
    char* argv[] = {name, nullptr};
    // Pixmaps need a QGuiApplication, and argc and argv have to outlive it.
    const QGuiApplication app(argc, argv);
    // Sixteen rates for sixteen icons: one for standstill, then a low, a middle and a high rate
    // for each of the five bands. Changing the bands means changing this list and the count at the
    // end.
    const double rates[] = {0.0, 1.0, 1e3, 1e5, 1e7, 2.5e7, 5e7, 1e8, 2.5e8, 5e8, 1e9, 2.5e9, 5e9, 1e10, 2.5e10, 1e12};
    int present = 0;
    for (double rate : rates) {
        const QString path = QStringLiteral(":icons/") + VtfsUtility::speedIconName(rate);
        // Icons that are absent are passed over here and judged after the loop by the count.
        if (!QFile::exists(path))
            continue;
        ++present;
        EXPECT_FALSE(VtfsUtility::speedIcon(rate).isNull()) << path.toStdString();
        // A QIcon can be non-null although its file cannot be drawn, so an actual pixmap is asked
        // for as well.
        EXPECT_FALSE(VtfsUtility::speedIcon(rate).pixmap(16, 16).isNull()) << path.toStdString();
    }
    // No icons at all counts as a build without them. Some but not all is a mistake in the
    // resource list and fails the check below.
    if (present == 0)
        GTEST_SKIP() << "no throughput icons compiled in";
    EXPECT_EQ(present, 16);
}

TEST(PathHelpers, HiddenNames)
{
    // A leading dot hides a name, except for the two folder entries "." and "..". "..." is an
    // ordinary name and therefore hidden.
    EXPECT_TRUE(VtfsUtility::isHiddenName(QStringLiteral(".profile")));
    EXPECT_TRUE(VtfsUtility::isHiddenName(QStringLiteral("...")));
    EXPECT_FALSE(VtfsUtility::isHiddenName(QStringLiteral(".")));
    EXPECT_FALSE(VtfsUtility::isHiddenName(QStringLiteral("..")));
    EXPECT_FALSE(VtfsUtility::isHiddenName(QStringLiteral("a.txt")));
    EXPECT_FALSE(VtfsUtility::isHiddenName(QString()));
}

TEST(PathHelpers, SeparatorConversions)
{
    const QString mixed = QStringLiteral("a/b\\c/d");
    EXPECT_EQ(VtfsUtility::toBackslashes(mixed, true), QStringLiteral("a\\b\\c\\d"));
    // With the flag off the text comes back untouched, backslashes that were already in it
    // included.
    EXPECT_EQ(VtfsUtility::toBackslashes(mixed, false), mixed);
    EXPECT_EQ(VtfsUtility::toSlashes(mixed), QStringLiteral("a/b/c/d"));
    // The expected value is computed by Qt, so the check holds whichever separator the platform
    // uses.
    EXPECT_EQ(VtfsUtility::toNativePath(QStringLiteral("/home/u/x")), QDir::toNativeSeparators("/home/u/x"));
    EXPECT_EQ(VtfsUtility::toBackslashesWide(u"/srv/ü/f", true), u"\\srv\\ü\\f");
    EXPECT_EQ(VtfsUtility::toBackslashesWide(u"/srv/f", false), u"/srv/f");
    // Leaving out the flag means converting.
    EXPECT_EQ(VtfsUtility::toBackslashesWide(u"/srv/f"), u"\\srv\\f");
}

TEST(PathHelpers, PercentEncodeOnlyTouchesPercentAndSpace)
{
    // The percent sign must not be encoded after the space: two passes in that order would turn
    // the new "%20" into "%2520".
    EXPECT_EQ(VtfsUtility::percentEncodePath(QStringLiteral("a b%")), QStringLiteral("a%20b%25"));
    // An existing escape is escaped, not read.
    EXPECT_EQ(VtfsUtility::percentEncodePath(QStringLiteral("%20")), QStringLiteral("%2520"));
    // Characters with a meaning in a URL, such as "?" and "#", pass through, so the result is not
    // a fully encoded URL.
    EXPECT_EQ(VtfsUtility::percentEncodePath(QStringLiteral("a/b?c#d&e=f+g")), QStringLiteral("a/b?c#d&e=f+g"));
    EXPECT_EQ(VtfsUtility::percentEncodePath(u"日本 語/ü"), u"日本%20語/ü");
}

TEST(PathHelpers, MakePathCreatesParentsAndRefusesFiles)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString nested = temp.filePath(QStringLiteral("a/b/c"));
    // None of the three levels exists yet, so the parents have to be created as well.
    EXPECT_TRUE(VtfsUtility::makePath(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(VtfsUtility::makePath(nested));  // already there

    const QString file = temp.filePath(QStringLiteral("file"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // An existing file at the path is a failure, not "already there", and neither can a folder be
    // made below it. An empty path is refused too.
    EXPECT_FALSE(VtfsUtility::makePath(file));
    EXPECT_FALSE(VtfsUtility::makePath(file + QStringLiteral("/below")));
    EXPECT_FALSE(VtfsUtility::makePath(QString()));
}

TEST(FormatWide, FormatsNumbersAndWideStrings)
{
    const std::u16string name = u"ファイル";
    // A std::u16string can be passed straight to %ls, without c_str(). "%%" gives a single percent
    // sign.
    EXPECT_EQ(VtfsUtility::formatWide(u"term_id %u op_id %u %ls (%d%%)", 3u, 7u, name, -2),
              u"term_id 3 op_id 7 ファイル (-2%)");
    // %hs takes a narrow string, and so does %S, the opposite of the wide %s.
    EXPECT_EQ(VtfsUtility::formatWide(u"%04X %hs %S", 0xA001, "narrow", "too"), u"A001 narrow too");
    // A length letter decides over the case of the conversion.
    EXPECT_EQ(VtfsUtility::formatWide(u"%lS|%wS|%hS|%lC", u"wide", u"wider", "narrow", u'\u00fc'),
              u"wide|wider|narrow|\u00fc");
    // %s and %c are wide, as the Windows formats are.
    EXPECT_EQ(VtfsUtility::formatWide(u"[%-6s|%c|%5.2f|%lld]", u"ab", u'\u00fc', 1.5, -7LL), u"[ab    |\u00fc| 1.50|-7]");
}

TEST(FormatWide, RefusesWritingAndBrokenFormats)
{
    int written = 0;
    // Had %n been carried out, 3 would have been stored in written. The whole result is empty, so
    // the text before the refused conversion is dropped as well; a lone "%" at the end is handled
    // alike.
    EXPECT_EQ(VtfsUtility::formatWide(u"abc%n", &written), u"");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(VtfsUtility::formatWide(u"trailing %"), u"");
}

TEST(FormatWide, EmptyBeyondTheLimit)
{
    // The limit itself is still allowed. One unit more gives an empty string, not a shortened one,
    // so callers never get a cut text that looks complete.
    const std::u16string full(VtfsUtility::kFormatWideLimit, u'x');
    EXPECT_EQ(VtfsUtility::formatWide(u"%ls", full), full);
    EXPECT_EQ(VtfsUtility::formatWide(u"%ls!", full), u"");
    // Characters outside the basic plane count as two UTF-16 units.
    std::u16string faces;
    // Each face takes two units, so limit / 2 + 1 of them exceed the limit in units although there
    // are far fewer characters than the limit. A check that counted characters would let them
    // through.
    for (std::size_t i = 0; i < VtfsUtility::kFormatWideLimit / 2 + 1; ++i)
        faces += u"\U0001F600";
    EXPECT_EQ(VtfsUtility::formatWide(u"%ls", faces), u"");
}

TEST(ZrpDateTime, DefaultBrokenDownAndUtc)
{
    const fs::VtfsZrpDateTime zero;
    EXPECT_EQ(zero, fs::VtfsZrpDateTime(0, 0, 0, 0, 0, 0));
    // Month 0 and day 0 are no calendar date, so the default value can serve as "no time" once
    // converted.
    EXPECT_FALSE(zero.toUtcDateTime().isValid());

    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 126 and 0 have to become 2026 and 1.
    // The day needs no shift.
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 58;
    const fs::VtfsZrpDateTime value = fs::VtfsZrpDateTime::fromBrokenDownTime(tm);
    EXPECT_EQ(value, fs::VtfsZrpDateTime(2026, 1, 31, 23, 59, 58));
    const fs::VtfsZrpDateTime copy = value;
    EXPECT_EQ(copy.year, 2026u);
    EXPECT_EQ(copy.second, 58u);
    const QDateTime utc = value.toUtcDateTime();
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    // The trailing "Z" and the unchanged hour show that the fields are taken as UTC, with no shift
    // from the local time zone.
    EXPECT_EQ(utc.toString(Qt::ISODateWithMs), QStringLiteral("2026-01-31T23:59:58.000Z"));
    // The constructor accepts month 13 without complaint; the bad date shows up only in the
    // conversion, as an invalid QDateTime.
    EXPECT_FALSE(fs::VtfsZrpDateTime(2026, 13, 1, 0, 0, 0).toUtcDateTime().isValid());
}

}  // namespace
