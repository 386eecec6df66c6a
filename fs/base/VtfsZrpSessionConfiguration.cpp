/*
 * Turns the launch settings into the flat record of UTF-16 texts, numbers and switches that a
 * connection is started from. just_connect runs the steps in order: logging, host and login,
 * transport, romt if the transport step switched it on, speed limit, lists, authentication, extra
 * texts. Authentication is the one step that can end the run early, and what was stored before it
 * then stays in place. Several steps assign a field only when its setting applies, so a skipped
 * field keeps its previous value.
 */
#include "fs/base/VtfsZrpSessionConfiguration.h"

#include "fs/base/VtfsSessionConfigurationPropertiesLoader.h"
#include "fs/base/VtfsUtility.h"
#include "widgets/VtqwMessageBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <atomic>
#include <limits>
#include <unistd.h>

namespace fs {

namespace {

constexpr const char* kLog = "vtd::cmdr::zftp_sess_conf::just_connect";

std::u16string wide(const QString& text)
{
    return text.toStdU16String();
}

// Names the key files of one process apart; wraps to 0 after the largest
// signed 32-bit value.
std::int32_t next_key_file_counter()
{
    // One counter for the whole process, atomic so that two sessions connecting at once do not
    // draw the same number.
    static std::atomic<std::int32_t> counter{0};
    std::int32_t value = counter.load();
    std::int32_t next;
    // A failed exchange reloads value, so next is worked out again from what another thread left.
    // The caller gets the number before the step: 0 first, then 1.
    do {
        next = value == std::numeric_limits<std::int32_t>::max() ? 0 : value + 1;
    } while (!counter.compare_exchange_weak(value, next));
    return value;
}

// The result is above 0 in each case: the default stands in when overriding is off, the text is
// empty, or the parsed size is 0 or negative.
std::int64_t romt_rate(bool override_rate, const QString& text)
{
    if (!override_rate || text.isEmpty())
        return VtfsZrpSessionConfiguration::default_romt_rate;
    const std::int64_t value = VtfsUtility::parseDataSize(text, true);
    return value > 0 ? value : VtfsZrpSessionConfiguration::default_romt_rate;
}

}  // namespace

VtfsZrpSessionConfiguration::VtfsZrpSessionConfiguration(QObject* parent) : QObject(parent) {}

VtfsZrpSessionConfiguration::~VtfsZrpSessionConfiguration() = default;

// Stores both as given, without parsing the text, so the caller has to pass a matching pair.
void VtfsZrpSessionConfiguration::set_speed_limit(std::int64_t value, const std::u16string& text)
{
    speed_limit_value_ = value;
    speed_limit_text_ = text;
}

bool VtfsZrpSessionConfiguration::just_connect(const VtfsSessionConfigurationPropertiesLoader& settings,
                                               const QString& host, const QString& user_name,
                                               QString& password, QFile& key_file)
{
    qDebug().noquote() << QString::fromLatin1(kLog) + " ...";
    const QString key_file_base = settings.key_file_base();
    fill_logging(settings);

    // The letters and numbers cross over: pref_flag_a feeds switch 2 and pref_flag_b feeds switch
    // 1.
    terminal_switch_2_ = settings.pref_flag_a();
    terminal_switch_1_ = settings.pref_flag_b();

    host_ = wide(host);
    port_ = settings.port();
    user_name_ = wide(user_name);
    // Stored before the login method is known; the key file branch of fill_authentication empties
    // it again.
    password_ = wide(password);

    // Has to come before the test below, which reads the use_romt_ set in this call.
    fill_transport(settings);
    if (use_romt_)
        fill_romt(settings);

    const QString speed = settings.speed_limit();
    const std::int64_t speed_value = VtfsUtility::parseDataSize(speed, true);
    // A negative parse result becomes 0, while the text is kept as it was entered.
    speed_limit_value_ = speed_value < 0 ? 0 : speed_value;
    speed_limit_text_ = wide(speed);

    fill_lists(settings);
    if (!fill_authentication(settings, key_file_base, password, key_file))
        return false;

    // One blank text is enough to leave the complete flag false, although the other two are still
    // stored.
    if (settings.extra_texts_enabled()) {
        extra_text_1_ = wide(VtfsUtility::percentEncodePath(settings.extra_text_1()));
        extra_text_2_ = wide(VtfsUtility::percentEncodePath(settings.extra_text_2()));
        extra_text_3_ = wide(VtfsUtility::percentEncodePath(settings.extra_text_3()));
        extra_texts_complete_ = !extra_text_1_.empty() && !extra_text_2_.empty() && !extra_text_3_.empty();
    }
    qDebug().noquote() << QString::fromLatin1(kLog) + " done.";
    return true;
}

void VtfsZrpSessionConfiguration::fill_logging(const VtfsSessionConfigurationPropertiesLoader& settings)
{
    const bool debug_log = settings.is_debug_log();
    trace_switch_2_ = debug_log;
    trace_switch_3_ = debug_log;
    // Days become seconds: 7 days give 604800. Up to 24855 days fit the signed 32-bit field.
    if (debug_log)
        log_retention_seconds_ = static_cast<std::int32_t>(settings.log_keep_days() * 86400u);

    if (settings.proxy_log_enabled())
        proxy_log_path_ = wide(QFileInfo(QDir(settings.log_directory()), QStringLiteral("zrp.log")).filePath());

    // Case-sensitive on purpose: only the exact word switches the proxy to debug.
    proxy_log_level_ = settings.log_level() == QLatin1String("debug") ? 2 : 3;
    if (settings.log_limit_enabled()) {
        proxy_log_rotation_size_ = settings.log_limit_size();
        proxy_log_rotation_count_ = settings.log_limit_count();
    } else {
        proxy_log_rotation_size_ = 0;
        proxy_log_rotation_count_ = 0;
    }
}

void VtfsZrpSessionConfiguration::fill_transport(const VtfsSessionConfigurationPropertiesLoader& settings)
{
    use_romt_ = settings.is_romt();
    is_websocket_ = settings.is_websocket();
    is_plain_ws_ = settings.is_ws();
    server_switch_a_ = settings.server_flag_a();
    server_switch_b_ = settings.server_flag_b();

    const QString proxy_host = settings.web_proxy_host();
    const std::uint16_t proxy_port = settings.web_proxy_port();
    // Both parts are needed, so a host with port 0 leaves the address alone. Host proxy with port
    // 3128 gives "proxy:3128".
    if (!proxy_host.isEmpty() && proxy_port != 0)
        network_proxy_address_ = wide(proxy_host + QLatin1Char(':') + QString::number(proxy_port));
    const QString bypass = settings.web_proxy_bypass_list();
    if (!bypass.isEmpty())
        network_proxy_bypass_ = wide(bypass);
}

void VtfsZrpSessionConfiguration::fill_romt(const VtfsSessionConfigurationPropertiesLoader& settings)
{
    romt_port_ = settings.port();
    // The first match wins: with both aggressive and modest set the mode is 3. With none of the
    // three it is 1.
    if (settings.is_romt_fair_fast())
        romt_mode_ = 2;
    else if (settings.is_romt_aggressive())
        romt_mode_ = 3;
    else if (settings.is_romt_modest())
        romt_mode_ = 4;
    else
        romt_mode_ = 1;
    // Without this override the flag is switched on and romt_value_ is left alone, which means 0
    // in a new record.
    if (settings.romt_override_a()) {
        romt_flag_ = settings.romt_flag();
        romt_value_ = settings.romt_value();
    } else {
        romt_flag_ = true;
    }
    // One switch governs both rates, but each text falls back by itself: an empty first text and a
    // usable second give the default and the parsed rate.
    const bool override_rates = settings.romt_override_b();
    romt_rate_a_ = romt_rate(override_rates, settings.romt_rate_a());
    romt_rate_b_ = romt_rate(override_rates, settings.romt_rate_b());
}

void VtfsZrpSessionConfiguration::fill_lists(const VtfsSessionConfigurationPropertiesLoader& settings)
{
    // Either condition forces 1, and the server's own value is then ignored.
    connect_value_a_ = (settings.is_option_off() || settings.server_flag_c()) ? 1 : settings.server_value();
    connect_value_b_ = 1;
    connect_value_c_ = 180;
    connect_value_d_ = 2;

    // Cleared first because the plain case fills no entry: its one counted cipher is then 0 and
    // not an id from an earlier fill.
    ciphers_ = {};
    if (settings.is_plain()) {
        cipher_count_ = 1;
    } else {
        ciphers_ = {19, 13, 1, 2};
        cipher_count_ = 4;
    }
    // The count tells how many leading entries are meant. With server_flag_c the ids 8 and 7 drop
    // out, and two zeros pad the array behind the 10 counted entries.
    if (settings.server_flag_c()) {
        algorithms_ = {9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 0, 0};
        algorithm_count_ = 10;
    } else {
        algorithms_ = {9, 10, 11, 12, 8, 7, 1, 2, 3, 4, 5, 6};
        algorithm_count_ = 12;
    }
}

// Takes one of three ways: password, key without a file, or key written to a file. Only the last
// one can fail, and only it touches the caller's password and key_file.
bool VtfsZrpSessionConfiguration::fill_authentication(const VtfsSessionConfigurationPropertiesLoader& settings,
                                                      const QString& key_file_base, QString& password,
                                                      QFile& key_file)
{
    if (!settings.is_pubkey_auth()) {
        // Hashed access adds a session id on top of password login, so both flags end up true.
        if (settings.is_hashed_access_auth()) {
            hashed_access_auth_ = true;
            session_id_ = wide(settings.session_id());
        }
        password_auth_ = true;
        return true;
    }
    if (!settings.use_key_file()) {
        pubkey_auth_ = true;
        key_switch_a_ = true;
        key_switch_b_ = true;
        private_key_file_ = u"NONE";
        private_key_directory_ = u"NONE";
        return true;
    }

    // The pid keeps processes apart and the counter keeps sessions of one process apart: base
    // "conf", pid 4711 and counter 2 give "conf.4711.2.conn.key".
    const QString path = key_file_base + QLatin1Char('.') + QString::number(::getpid()) + QLatin1Char('.') +
                         QString::number(next_key_file_counter()) + QStringLiteral(".conn.key");
    key_file.setFileName(path);
    const QString key_text = settings.key_text();
    // An empty key text takes the same failure path as a failed write, and no write is tried for
    // it.
    if (!key_text.isEmpty() && settings.write_key_file(key_text.toUtf8(), key_file.fileName())) {
        pubkey_auth_ = true;
        private_key_file_ = wide(path);
        key_switch_a_ = settings.server_flag_d();
        key_switch_b_ = settings.server_flag_e();
        // The key replaces the password, so the record's copy and the caller's string are both
        // emptied.
        password_.clear();
        password.clear();
        return true;
    }

    const QString title = QCoreApplication::translate("QObject", "Key loading failed");
    const QString text =
        QCoreApplication::translate("QObject", "Loading the private key for the site configuration was failed.");
    qInfo().noquote().nospace() << kLog << " msg_box title " << title << " text " << text;
    VtqwMessageBox::information(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
    qDebug().noquote() << QString::fromLatin1(kLog) + " skipped [pubkey_not_found].";
    // Neither password_auth_ nor pubkey_auth_ has been set by this call, and the password is still
    // in place.
    return false;
}

}  // namespace fs
