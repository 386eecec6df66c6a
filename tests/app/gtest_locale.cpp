// The launch locale decides how sizes, numbers and dates read, whatever the
// machine's own settings are.
#include "app/VtdlLocale.h"
#include "fs/base/VtfsUtility.h"

#include <QLocale>
#include <gtest/gtest.h>

using vtdl::VtdlLocale;

namespace {

// Restores the process-wide default locale when the test leaves, also after a failed assertion, so
// later tests do not inherit it.
struct DefaultLocaleScope {
    ~DefaultLocaleScope() { QLocale::setDefault(QLocale::system()); }
};

struct LocaleCase {
    const char* word;
    const char16_t* zero_bytes;
    const char16_t* two_kilobytes;
    const char16_t* build_date;
};

class LaunchLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(LaunchLocale, SizesAndTheBuildDateFollowIt)
{
    const DefaultLocaleScope restore;
    // A French default would write 2,00 with a comma, so a size text that ignored the launch
    // locale would fail. It must come before apply(), which replaces it.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));  // a machine set up otherwise
    VtdlLocale(VtdlLocale::from_word(QString::fromLatin1(GetParam().word))).apply();
    EXPECT_EQ(VtfsUtility::dataSizeText(0), QString::fromUtf16(GetParam().zero_bytes));
    EXPECT_EQ(VtfsUtility::dataSizeText(2048), QString::fromUtf16(GetParam().two_kilobytes));
    // Two spaces pad a one-digit day, as in __DATE__. The word ja reorders the date to 2026/08/05;
    // en and the unknown word xx keep it as given.
    EXPECT_EQ(VtdlLocale::build_date_text(QStringLiteral("Aug  5 2026")), QString::fromUtf16(GetParam().build_date));
}

INSTANTIATE_TEST_SUITE_P(Words, LaunchLocale,
                         testing::Values(LocaleCase{"ja", u"0 バイト", u"2.00 KB", u"2026/08/05"},
                                         LocaleCase{"en", u"0 bytes", u"2.00 KB", u"Aug  5 2026"},
                                         LocaleCase{"xx", u"0 bytes", u"2.00 KB", u"Aug  5 2026"}));

TEST(LaunchLocale, AnUnreadableBuildDateIsShownAsItCame)
{
    const DefaultLocaleScope restore;
    // Of the words tested, ja is the one that reformats dates, so just here can a failed parse be
    // told from plain copying.
    VtdlLocale(VtdlLocale::from_word(QStringLiteral("ja"))).apply();
    EXPECT_EQ(VtdlLocale::build_date_text(QStringLiteral("??? ?? ????")), QStringLiteral("??? ?? ????"));
}

}  // namespace
