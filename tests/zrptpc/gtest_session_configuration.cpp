// The session configuration as just_connect fills it from the settings.
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "support_recorders.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <unistd.h>

using fs::VtfsZrpSessionConfiguration;
using zrptest::FakeSettings;
using zrptest::narrow;

namespace {

// Runs just_connect on fake settings and checks the configuration it leaves behind. Each
// configuration test edits a FakeSettings, hands it with a new Filled to fill(), and then reads
// the getters of conf. The password and the key file sit beside conf because just_connect takes
// them as arguments of their own, and the key tests look at what it did to them. One test also
// needs the application object and the message handler, since a key that can't be written opens a
// modal box. The last test leaves the settings aside and covers the flag bits and copying of the
// transfer options.
struct Filled {
    bool result = false;
    QString password = QStringLiteral("secret");
    QFile key_file;
    VtfsZrpSessionConfiguration conf;
};

// The call may change f as well as read it: after a key file is written, f.password comes back
// empty. A second call on the same Filled would therefore start from another password, which is
// why the tests make a new one each time.
void fill(Filled& f, const FakeSettings& settings, const QString& host = QStringLiteral("files.example.com"))
{
    f.result = f.conf.just_connect(settings, host, QString(), f.password, f.key_file);
}

// Info lines written while a test runs; the test resets it before use.
QStringList& info_lines()
{
    // A Qt message handler is a plain function pointer and can't capture a local list, so the
    // lines go through this static one.
    static QStringList lines;
    return lines;
}

void record_info(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Other message types are dropped, so a stray Qt warning can't upset a test that compares the
    // whole list.
    if (type == QtInfoMsg)
        info_lines() << text;
}

QApplication& app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both must
    // be static like the object itself.
    static int argc = 1;
    static char name[] = "gtest_session_configuration";
    static char* argv[] = {name, nullptr};
    // Built on the first call and shared afterwards, because Qt allows only one application object
    // at a time. Tests that open no window never create it.
    static QApplication application(argc, argv);
    return application;
}

}  // namespace

// Untouched settings are the baseline for the other tests, which change a few fields and check
// what moves away from these values.
TEST(SessionConfiguration, SystemDefaultsGiveHashedAccessOverTcp)
{
    FakeSettings settings;
    Filled f;
    fill(f, settings);
    const VtfsZrpSessionConfiguration& c = f.conf;
    EXPECT_TRUE(f.result);
    EXPECT_EQ(narrow(c.host()), "files.example.com");
    EXPECT_EQ(c.port(), 2222u);
    EXPECT_TRUE(c.user_name().empty());
    EXPECT_EQ(narrow(c.password()), "secret");
    EXPECT_EQ(narrow(c.session_id()), "session-1");
    // Hashed access does not replace password access: both are on together, and the password is
    // still filled in.
    EXPECT_TRUE(c.hashed_access_auth());
    EXPECT_TRUE(c.password_auth());
    EXPECT_FALSE(c.pubkey_auth());
    EXPECT_TRUE(c.private_key_file().empty());
    EXPECT_EQ(narrow(c.proxy_log_path()), "/tmp/logs/zrp.log");
    EXPECT_EQ(c.proxy_log_level(), 3u);
    EXPECT_EQ(c.proxy_log_rotation_size(), 0);
    EXPECT_EQ(c.proxy_log_rotation_count(), 0u);
    EXPECT_FALSE(c.trace_switch_1());
    EXPECT_FALSE(c.trace_switch_2());
    EXPECT_FALSE(c.trace_switch_3());
    EXPECT_EQ(c.log_retention_seconds(), 0);
    EXPECT_FALSE(c.use_romt());
    // The two rates are filled even with romt off. 104857600 is 100 * 1024 * 1024.
    EXPECT_EQ(c.romt_rate_a(), 104857600);
    EXPECT_EQ(c.romt_rate_b(), 104857600);
    EXPECT_EQ(c.connect_value_a(), 7u);
    EXPECT_EQ(c.connect_value_b(), 1u);
    EXPECT_EQ(c.connect_value_c(), 180u);
    EXPECT_EQ(c.connect_value_d(), 2u);
    EXPECT_EQ(c.connect_value_e(), 0u);
    // The arrays have a fixed size, so the count tells how many leading entries are in use. Here
    // both lists are full.
    EXPECT_EQ(c.cipher_count(), 4u);
    EXPECT_EQ(c.ciphers(), (std::array<std::uint32_t, 4>{19, 13, 1, 2}));
    EXPECT_EQ(c.algorithm_count(), 12u);
    EXPECT_EQ(c.algorithms(), (std::array<std::uint32_t, 12>{9, 10, 11, 12, 8, 7, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(c.network_proxy_address().empty());
    EXPECT_FALSE(c.extra_texts_complete());
}

// Only the exact lower-case "debug" gives proxy level 2; "Debug" gives 3, the same as "normal".
// The switches and the retention follow the separate debug flag, which each row sets by hand.
TEST(SessionConfiguration, LogLevelComparisonIsCaseSensitiveButDebugLogIsNot)
{
    struct Row {
        const char* level;
        bool debug_log;
        std::uint32_t proxy_level;
    };
    for (const Row& row : {Row{"Debug", true, 3}, Row{"debug", true, 2}, Row{"normal", false, 3}}) {
        FakeSettings settings;
        settings.log_level_v = QString::fromLatin1(row.level);
        settings.is_debug_log_v = row.debug_log;
        Filled f;
        fill(f, settings);
        SCOPED_TRACE(row.level);
        EXPECT_EQ(f.conf.proxy_log_level(), row.proxy_level);
        EXPECT_EQ(f.conf.trace_switch_2(), row.debug_log);
        EXPECT_EQ(f.conf.trace_switch_3(), row.debug_log);
        // With the debug flag on, logs are kept for three days: 3 * 86400 = 259200 seconds.
        // Without it the value stays 0.
        EXPECT_EQ(f.conf.log_retention_seconds(), row.debug_log ? 3 * 86400 : 0);
    }
}

// The two settings act independently: switching the proxy log off empties its path, yet the
// rotation values are still filled. Without the limit both are 0, as the defaults test shows.
TEST(SessionConfiguration, RotationOnlyWhenLimitEnabledAndNoLogPathWhenDisabled)
{
    FakeSettings settings;
    settings.log_limit_enabled_v = true;
    settings.proxy_log_enabled_v = false;
    Filled f;
    fill(f, settings);
    EXPECT_EQ(f.conf.proxy_log_rotation_size(), 1048576);
    EXPECT_EQ(f.conf.proxy_log_rotation_count(), 5u);
    EXPECT_TRUE(f.conf.proxy_log_path().empty());
}

// The number and the text are kept separately. "1M" becomes 1 * 1024 * 1024 = 1048576, while
// "10MB" is not understood and gives 0, just as an empty text does. The text getter returns what
// was typed in all four cases.
TEST(SessionConfiguration, SpeedLimitTextKeptWhileUnparsableValueFallsToUnlimited)
{
    struct Row {
        const char* text;
        std::int64_t value;
    };
    for (const Row& row : {Row{"1M", 1048576}, Row{"fast", 0}, Row{"", 0}, Row{"10MB", 0}}) {
        FakeSettings settings;
        settings.speed_limit_v = QString::fromLatin1(row.text);
        Filled f;
        fill(f, settings);
        SCOPED_TRACE(row.text);
        EXPECT_EQ(f.conf.speed_limit_value(), row.value);
        EXPECT_EQ(narrow(f.conf.speed_limit_text()), row.text);
    }
}

// A plain connection uses one cipher entry, so only index 0 is looked at.
TEST(SessionConfiguration, PlainCipherAndShortAlgorithmLists)
{
    FakeSettings settings;
    settings.is_plain_v = true;
    settings.server_flag_c_v = true;
    Filled f;
    fill(f, settings);
    EXPECT_EQ(f.conf.cipher_count(), 1u);
    EXPECT_EQ(f.conf.ciphers()[0], 0u);
    EXPECT_EQ(f.conf.algorithm_count(), 10u);
    // The full list starts 9, 10, 11, 12, 8, 7, 1. With ten entries the value 1 has moved from
    // index 6 to index 4, which fits 8 and 7 having been left out.
    EXPECT_EQ(f.conf.algorithms()[4], 1u);
    EXPECT_EQ(f.conf.connect_value_a(), 1u);
}

// The three switches have a fixed precedence: fair_fast wins over aggressive, and aggressive over
// modest. With all three set the mode is 2, and with none it is 1.
TEST(SessionConfiguration, RomtModeFlagAndRates)
{
    struct Row {
        bool fair_fast, aggressive, modest;
        std::uint32_t mode;
    };
    for (const Row& row : {Row{true, true, true, 2}, Row{false, true, true, 3}, Row{false, false, true, 4},
                           Row{false, false, false, 1}}) {
        FakeSettings settings;
        settings.is_romt_v = true;
        settings.is_romt_fair_fast_v = row.fair_fast;
        settings.is_romt_aggressive_v = row.aggressive;
        settings.is_romt_modest_v = row.modest;
        Filled f;
        fill(f, settings);
        EXPECT_EQ(f.conf.romt_mode(), row.mode);
        EXPECT_EQ(f.conf.romt_port(), 2222);
        EXPECT_TRUE(f.conf.romt_flag());
    }
    // Now both overrides are on. The flag that was true above turns false and the value 9 is taken
    // over. "10M" gives 10 * 1048576 = 10485760, and a rate that can't be parsed falls back to the
    // default 104857600, not to 0 as the speed limit does.
    FakeSettings settings;
    settings.is_romt_v = true;
    settings.romt_override_a_v = true;
    settings.romt_value_v = 9;
    settings.romt_override_b_v = true;
    settings.romt_rate_a_v = QStringLiteral("10M");
    settings.romt_rate_b_v = QStringLiteral("nonsense");
    Filled f;
    fill(f, settings);
    EXPECT_FALSE(f.conf.romt_flag());
    EXPECT_EQ(f.conf.romt_value(), 9u);
    EXPECT_EQ(f.conf.romt_rate_a(), 10485760);
    EXPECT_EQ(f.conf.romt_rate_b(), 104857600);
}

// A host without a port yields no address at all, but the bypass list is still copied. Once the
// port is set the two are joined as host:port.
TEST(SessionConfiguration, NetworkProxyNeedsHostAndPort)
{
    FakeSettings settings;
    settings.web_proxy_host_v = QStringLiteral("proxy.local");
    settings.web_proxy_bypass_list_v = QStringLiteral("*.local");
    Filled without_port;
    fill(without_port, settings);
    EXPECT_TRUE(without_port.conf.network_proxy_address().empty());
    EXPECT_EQ(narrow(without_port.conf.network_proxy_bypass()), "*.local");
    settings.web_proxy_port_v = 8080;
    Filled with_port;
    fill(with_port, settings);
    EXPECT_EQ(narrow(with_port.conf.network_proxy_address()), "proxy.local:8080");
}

// Asking for public key access without a key file is no failure. Both path getters then hold the
// text "NONE" instead of being empty, and the session id stays empty because hashed access is off.
TEST(SessionConfiguration, PublicKeyWithoutKeyFile)
{
    FakeSettings settings;
    settings.is_pubkey_auth_v = true;
    Filled f;
    fill(f, settings);
    EXPECT_TRUE(f.result);
    EXPECT_TRUE(f.conf.pubkey_auth());
    EXPECT_FALSE(f.conf.password_auth());
    EXPECT_FALSE(f.conf.hashed_access_auth());
    EXPECT_TRUE(f.conf.session_id().empty());
    EXPECT_EQ(narrow(f.conf.private_key_file()), "NONE");
    EXPECT_EQ(narrow(f.conf.private_key_directory()), "NONE");
    EXPECT_TRUE(f.conf.key_switch_a());
    EXPECT_TRUE(f.conf.key_switch_b());
}

TEST(SessionConfiguration, KeyFilesGetDistinctNamesAndClearThePassword)
{
    FakeSettings settings;
    settings.is_pubkey_auth_v = true;
    settings.use_key_file_v = true;
    settings.key_file_base_v = QStringLiteral("/tmp/keys/site");
    settings.key_text_v = QStringLiteral("-----KEY-----");
    settings.server_flag_e_v = true;
    Filled first, second;
    fill(first, settings);
    fill(second, settings);
    ASSERT_TRUE(first.result);
    // Must stop the test when it fails, since written[0] is read further down.
    ASSERT_EQ(settings.written.size(), 2u);
    // The process id is part of the name, so two running processes that share a base path don't
    // write the same file.
    const QString prefix = QStringLiteral("/tmp/keys/site.%1.").arg(::getpid());
    const QString first_name = QString::fromStdU16String(first.conf.private_key_file());
    const QString second_name = QString::fromStdU16String(second.conf.private_key_file());
    EXPECT_TRUE(first_name.startsWith(prefix)) << first_name.toStdString();
    EXPECT_TRUE(first_name.endsWith(QStringLiteral(".conn.key")));
    EXPECT_NE(first_name, second_name);
    // Takes the number that follows the prefix: with process id 42, "/tmp/keys/site.42.3.conn.key"
    // leaves "3.conn.key", and its first section is 3. Only the difference between the two numbers
    // is checked, because earlier calls in the same process may have moved the count on.
    const int n1 = first_name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toInt();
    const int n2 = second_name.mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toInt();
    EXPECT_EQ(n2, n1 + 1);
    EXPECT_EQ(first.key_file.fileName(), first_name);
    EXPECT_EQ(settings.written[0].first, QByteArray("-----KEY-----"));
    EXPECT_EQ(settings.written[0].second, first_name);
    // The password is wiped in both places, the configuration and the caller's own string.
    EXPECT_TRUE(first.conf.password().empty());
    EXPECT_TRUE(first.password.isEmpty());
    EXPECT_FALSE(first.conf.key_switch_a());
    EXPECT_TRUE(first.conf.key_switch_b());
}

TEST(SessionConfiguration, UnwrittenKeyTellsTheUserAndReturnsFalse)
{
    // The message box and the timer need an application object, so it must exist before either is
    // used.
    app();
    FakeSettings settings;
    settings.is_pubkey_auth_v = true;
    settings.use_key_file_v = true;
    settings.key_text_v = QStringLiteral("key");
    settings.write_key_file_result = false;
    settings.extra_texts_enabled_v = true;
    settings.extra_text_1_v = settings.extra_text_2_v = settings.extra_text_3_v = QStringLiteral("x");
    QString shown;
    // Has to be set up before fill(), because the box blocks inside just_connect. The box's own
    // event loop runs the timer, which notes the title and closes the box so that the call can
    // return.
    QTimer::singleShot(50, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = box->windowTitle();
            box->close();
        }
    });
    Filled f;
    info_lines().clear();
    // Installed only around the call, and the earlier handler is put back before the checks run.
    const QtMessageHandler previous = qInstallMessageHandler(record_info);
    fill(f, settings);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(f.result);
    EXPECT_EQ(shown, QStringLiteral("Key loading failed"));
    // Title and text go to the log as one line, before the box is shown.
    EXPECT_EQ(info_lines(), QStringList{QStringLiteral(
                                "vtd::cmdr::zftp_sess_conf::just_connect msg_box title Key loading failed text "
                                "Loading the private key for the site configuration was failed.")});
    // The failure ends the call early: the password filled before the key step is still there,
    // while the extra texts are incomplete although all three are set.
    EXPECT_FALSE(f.conf.pubkey_auth());
    EXPECT_TRUE(f.conf.private_key_file().empty());
    EXPECT_EQ(narrow(f.conf.password()), "secret");
    EXPECT_FALSE(f.conf.extra_texts_complete());
}

// In "a b%" the space becomes %20 and the percent sign %25, giving "a%20b%25". The texts count as
// complete only once the third is set; enabling them is not enough.
TEST(SessionConfiguration, ExtraTextsArePercentEncodedAndCompleteOnlyWhenAllThree)
{
    FakeSettings settings;
    settings.extra_texts_enabled_v = true;
    settings.extra_text_1_v = QStringLiteral("a b%");
    settings.extra_text_2_v = QStringLiteral("b");
    Filled two;
    fill(two, settings);
    EXPECT_EQ(narrow(two.conf.extra_text_1()), "a%20b%25");
    EXPECT_FALSE(two.conf.extra_texts_complete());
    settings.extra_text_3_v = QStringLiteral("c");
    Filled three;
    fill(three, settings);
    EXPECT_TRUE(three.conf.extra_texts_complete());
}

TEST(TransferOptions, DefaultsBitTestsAndCopy)
{
    fs::VtfsZrpTransferOptions options;
    EXPECT_EQ(options.flags, 0u);
    EXPECT_EQ(options.value_1, -1);
    EXPECT_EQ(options.value_4, -1);
    options.add_flags(8);
    options.add_flags(2);
    EXPECT_TRUE(options.has_flags(8));
    EXPECT_TRUE(options.has_flags(10));
    // The flags are 8 + 2 = 10, binary 1010. Asking for 12, binary 1100, fails because has_flags
    // wants every requested bit, not just one of them.
    EXPECT_FALSE(options.has_flags(12));
    options.filters = {u"a", u"b"};
    options.resume_info_path = u"/r";
    const fs::VtfsZrpTransferOptions copy = options;
    EXPECT_EQ(copy.flags, 10u);
    EXPECT_EQ(copy.filters.size(), 2u);
    EXPECT_EQ(copy.resume_info_path, u"/r");
}
