// Launch parameters into preferences, speed presets and their
// reconciliation, and the settings answered from them.
#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "app/VtdlSpeedLimitRegistry.h"
#include "app/VtfsSessionConfigurationPropertiesLoaderImpl.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using namespace vtdl;

namespace {

std::unique_ptr<VtdlPreferences> load(const char* query)
{
    // No parent is passed, so the unique_ptr is the sole owner; a Qt parent would delete the same
    // object again.
    return std::unique_ptr<VtdlPreferences>(load_preferences(QUrlQuery(QString::fromUtf8(query)), nullptr));
}

QStringList texts(const QList<VtdlSpeedLimit*>& limits)
{
    QStringList result;
    for (const VtdlSpeedLimit* limit : limits)
        result.append(limit->text);
    return result;
}

QStringList registry_texts(const VtdlSpeedLimitRegistry* registry)
{
    // The marker tells a missing registry from one without entries; the speed cases expect the
    // missing one when no usable preset was given.
    return registry ? texts(registry->entries()) : QStringList{QStringLiteral("<none>")};
}

QStringList selector_texts(const VtdlPreferences& prefs)
{
    QObject owner;
    // The texts are copied out before owner is destroyed at the end of the call and takes the
    // queried entries with it.
    return texts(prefs.speed_selector_registry(&owner)->query(true, &owner));
}

TEST(Preferences, DefaultsWithoutKeys)
{
    const auto prefs = load("url=tcp%3A%2F%2Fh&sessionId=s");
    EXPECT_EQ(prefs->locale.locale, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(prefs->log_level, "normal");
    EXPECT_FALSE(prefs->is_debug_log());
    EXPECT_TRUE(prefs->speed_limit.isEmpty());
    EXPECT_EQ(prefs->speed_presets, nullptr);
    EXPECT_FALSE(prefs->progress_style_table);
    EXPECT_FALSE(prefs->show_remote_path);
    EXPECT_TRUE(prefs->ignore_known_host);
    EXPECT_TRUE(prefs->choose_folder_before_listing);
    EXPECT_TRUE(prefs->show_window_after_folder_chosen);
    // Without presets no registry is kept in the preferences, yet the selector still offers a
    // built-in list.
    EXPECT_EQ(selector_texts(*prefs), (QStringList{"Unlimited", "100M", "10M", "1M", "100K"}));
}

struct WordCase {
    const char* query;
    bool table, remote_path, confirm_host_keys;
    const char* log_level;
    QLocale::Language language;
};

TEST(Preferences, WordsOfTheKeys)
{
    // Flags turn on just for 1 or true in any letter case: yes, 11 and a 1 after an encoded space
    // all stay off. The progress style must be the whole word table, so tables does not count. The
    // locale knows ja in any letter case; ja_JP and fr fall back to English. The log level keeps
    // its spelling, but an empty one becomes normal.
    const WordCase cases[] = {
        {"progressStyle=TABLE&showRemotePath=TRUE&checkKnownHost=1&logLevel=Debug&locale=JA", true, true, true,
         "Debug", QLocale::Japanese},
        {"progressStyle=table&showRemotePath=1&checkKnownHost=true&locale=ja", true, true, true, "normal",
         QLocale::Japanese},
        {"progressStyle=list&showRemotePath=yes&checkKnownHost=yes&logLevel=&locale=fr", false, false, false,
         "normal", QLocale::English},
        {"progressStyle=&showRemotePath=0&checkKnownHost=false&logLevel=verbose&locale=EN", false, false, false,
         "verbose", QLocale::English},
        {"progressStyle=tables&showRemotePath=11&checkKnownHost=%201&locale=ja_JP", false, false, false, "normal",
         QLocale::English},
    };
    for (const WordCase& c : cases) {
        const auto prefs = load(c.query);
        EXPECT_EQ(prefs->progress_style_table, c.table) << c.query;
        EXPECT_EQ(prefs->show_remote_path, c.remote_path) << c.query;
        // The stored flag is the opposite of the checkKnownHost key, hence the negation.
        EXPECT_EQ(prefs->ignore_known_host, !c.confirm_host_keys) << c.query;
        EXPECT_EQ(prefs->log_level, c.log_level) << c.query;
        EXPECT_EQ(prefs->locale.locale.language(), c.language) << c.query;
    }
    EXPECT_EQ(load("locale=ja")->locale.locale, QLocale(QLocale::Japanese, QLocale::Japan));
}

struct SpeedCase {
    const char* query;
    const char* speed_limit;
    QStringList presets;   // {"<none>"} when no registry is built
    QStringList selector;  // sorted, as the speed selector lists it
};

TEST(Preferences, SpeedAndPresetsReconciled)
{
    const QStringList none{"<none>"};
    // A speed that is empty, zero or unreadable becomes Unlimited. The resulting speed joins the
    // presets if it is not there yet: 1M,5M with 3M gives 1M,5M,3M, listed as 5M, 3M, 1M. Without
    // a speed key the largest preset becomes the limit, or an empty text when that is Unlimited.
    // Presets split at each comma and empty pieces are skipped, so 1,024K is read as 1 and 024K,
    // and 024K, being larger, becomes the limit. Without presets the speed is merged into the
    // built-in list with no duplicate.
    const SpeedCase cases[] = {
        {"speed=2M", "2M", none, {"Unlimited", "100M", "10M", "2M", "1M", "100K"}},
        {"speed=abc", "Unlimited", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speed=100MB", "Unlimited", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speed=0", "Unlimited", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speed=", "Unlimited", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speed=100M", "100M", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speedPresets=1M,,5M", "5M", {"1M", "5M"}, {"5M", "1M"}},
        {"speedPresets=", "", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speedPresets=,,", "", none, {"Unlimited", "100M", "10M", "1M", "100K"}},
        {"speedPresets=Unlimited,5M", "", {"Unlimited", "5M"}, {"Unlimited", "5M"}},
        {"speedPresets=1M,5M&speed=3M", "3M", {"1M", "5M", "3M"}, {"5M", "3M", "1M"}},
        {"speedPresets=1M,5M&speed=5M", "5M", {"1M", "5M"}, {"5M", "1M"}},
        {"speedPresets=1M,5M&speed=abc", "Unlimited", {"1M", "5M", "Unlimited"}, {"Unlimited", "5M", "1M"}},
        {"speedPresets=1M,junk,1,024K", "", {"1M", "Unlimited", "1", "024K"},
         {"Unlimited", "1M", "024K", "1"}},
        {"speedPresets=1,024K", "024K", {"1", "024K"}, {"024K", "1"}},
        {"speedPresets=100K,2G&speed=1.5M", "Unlimited", {"100K", "2G", "Unlimited"}, {"Unlimited", "2G", "100K"}},
    };
    for (const SpeedCase& c : cases) {
        const auto prefs = load(c.query);
        EXPECT_EQ(prefs->speed_limit, c.speed_limit) << c.query;
        EXPECT_EQ(registry_texts(prefs->speed_presets), c.presets) << c.query;
        EXPECT_EQ(selector_texts(*prefs), c.selector) << c.query;
        if (prefs->speed_presets) {
            // The registry is a child of the preferences and is deleted with them.
            EXPECT_EQ(prefs->speed_presets->parent(), prefs.get());
        }
    }
}

TEST(SpeedLimitRegistry, SortedQueryPutsUnlimitedFirstAndCopies)
{
    VtdlSpeedLimitRegistry registry;
    // The entry junk is stored as Unlimited, which is why that word comes out twice and find()
    // does not know junk.
    for (const char* text : {"100K", "Unlimited", "1G", "1,000K", "junk", "1M"})
        registry.add(QString::fromLatin1(text));
    QObject owner;
    const QList<VtdlSpeedLimit*> sorted = registry.query(true, &owner);
    EXPECT_EQ(texts(sorted), (QStringList{"Unlimited", "Unlimited", "1G", "1M", "1,000K", "100K"}));
    EXPECT_EQ(sorted[2]->value, 1073741824);
    // 1,000K is 1000 times 1024 bytes, less than the 1048576 of 1M, so sorting by value puts it
    // after 1M.
    EXPECT_EQ(sorted[4]->value, 1024000);
    for (const VtdlSpeedLimit* limit : sorted)
        EXPECT_EQ(limit->parent(), &owner);
    EXPECT_EQ(texts(registry.query(false, &owner)), (QStringList{"100K", "Unlimited", "1G", "1,000K", "Unlimited", "1M"}));
    EXPECT_EQ(registry.first_text(), "Unlimited");
    EXPECT_TRUE(registry.find("1G"));
    EXPECT_FALSE(registry.find("1g"));
    EXPECT_FALSE(registry.find("junk"));

    VtdlSpeedLimitRegistry* copy = registry.copy(&owner);
    EXPECT_EQ(texts(copy->entries()), texts(registry.entries()));
    // Different pointers show that copy() makes new entries instead of sharing those of the
    // source.
    EXPECT_NE(copy->entries().first(), registry.entries().first());

    VtdlSpeedLimitRegistry empty;
    EXPECT_TRUE(empty.first_text().isEmpty());
    EXPECT_TRUE(empty.query(true, &owner).isEmpty());

    VtdlSpeedLimitRegistry limited;
    for (const char* text : {"1K", "3K", "2K"})
        limited.add(QString::fromLatin1(text));
    // The first text is that of the largest value, not of the entry added first.
    EXPECT_EQ(limited.first_text(), "3K");
}

// A ws server counts as a websocket as well, so is_ws() narrows is_websocket() rather than
// excluding it; wss sets just the latter.
struct TransportCase {
    const char* scheme;
    bool romt, websocket, ws;
};

TEST(SessionSettings, AnswersFromPreferencesAndServer)
{
    const auto prefs = load("logLevel=DEBUG&speed=10M");
    VtdlServerConfiguration server;
    server.host = "h";
    server.port = 9;
    server.session_id = "sid";
    server.auth_method = "hashed_acc";
    server.encryption = "encrypted";
    const VtfsSessionConfigurationPropertiesLoaderImpl settings(prefs.get(), &server);
    const VtfsSessionConfigurationPropertiesLoader& s = settings;
    EXPECT_TRUE(s.is_debug_log());
    // The level keeps the spelling it was given, while is_debug_log() ignores letter case.
    EXPECT_EQ(s.log_level(), "DEBUG");
    EXPECT_EQ(s.speed_limit(), "10M");
    EXPECT_EQ(s.port(), 9);
    EXPECT_EQ(s.session_id(), "sid");
    EXPECT_TRUE(s.is_hashed_access_auth());
    EXPECT_FALSE(s.is_pubkey_auth());
    EXPECT_FALSE(s.is_plain());
    EXPECT_EQ(s.log_directory(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    EXPECT_EQ(s.log_keep_days(), 3u);
    EXPECT_TRUE(s.proxy_log_enabled());
    EXPECT_FALSE(s.log_limit_enabled());
    EXPECT_EQ(s.log_limit_size(), 1048576);
    EXPECT_EQ(s.log_limit_count(), 5u);
    EXPECT_TRUE(s.romt_flag());
    EXPECT_EQ(s.romt_rate_a(), "100M");
    EXPECT_EQ(s.romt_rate_b(), "100M");
    // No romt_mode was set on this server, so none of the three modes may be reported.
    EXPECT_FALSE(s.is_romt_fair_fast() || s.is_romt_aggressive() || s.is_romt_modest());
    EXPECT_FALSE(s.is_option_off());
    EXPECT_FALSE(s.use_key_file());
    EXPECT_TRUE(s.key_file_base().isEmpty());
    // Refuses to write and must leave no file behind, which the next line checks.
    EXPECT_FALSE(s.write_key_file("key", "/tmp/never-written.key"));
    EXPECT_FALSE(QFile::exists("/tmp/never-written.key"));

    const TransportCase transports[] = {
        {"tcp", false, false, false}, {"romt", true, false, false}, {"wss", false, true, false}, {"ws", false, true, true}};
    for (const TransportCase& c : transports) {
        // A fresh configuration for each scheme keeps one row's transport from leaking into the
        // next; set_transport_from() must accept all four.
        VtdlServerConfiguration conf;
        ASSERT_TRUE(conf.set_transport_from(QUrl(QStringLiteral("%1://h").arg(c.scheme))));
        const VtfsSessionConfigurationPropertiesLoaderImpl t(prefs.get(), &conf);
        EXPECT_EQ(t.is_romt(), c.romt) << c.scheme;
        EXPECT_EQ(t.is_websocket(), c.websocket) << c.scheme;
        EXPECT_EQ(t.is_ws(), c.ws) << c.scheme;
    }
    VtdlServerConfiguration other;
    // The same settings class must follow the server's words: pubkey_auth switches the hashed
    // answer off, and plain and modest switch their answers on.
    other.auth_method = "pubkey_auth";
    other.encryption = "plain";
    other.romt_mode = "modest";
    const VtfsSessionConfigurationPropertiesLoaderImpl o(prefs.get(), &other);
    EXPECT_TRUE(o.is_pubkey_auth());
    EXPECT_FALSE(o.is_hashed_access_auth());
    EXPECT_TRUE(o.is_plain());
    EXPECT_TRUE(o.is_romt_modest());
}

}  // namespace
