/*
 * Answers the session's configuration questions from two borrowed objects, the preferences and the
 * server configuration. Most getters pass a field on unchanged, while others compare a stored word
 * with a fixed one and return a yes or no. Nothing is cached, so an answer reflects the fields at
 * the time of the call. The log directory comes from the application log instead, and the key file
 * methods give fixed answers that depend on neither object.
 */
#include "app/VtfsSessionConfigurationPropertiesLoaderImpl.h"

#include "app/VtdlApplicationLog.h"

// Keeps both pointers without owning or checking them: they must be non-null and outlive this
// object, because the getters dereference them directly.
VtfsSessionConfigurationPropertiesLoaderImpl::VtfsSessionConfigurationPropertiesLoaderImpl(
    const vtdl::VtdlPreferences* preferences, const vtdl::VtdlServerConfiguration* server, QObject* parent)
    : QObject(parent), prefs_(preferences), server_(server)
{
}

// Always empty, in line with use_key_file(), which always says no.
QString VtfsSessionConfigurationPropertiesLoaderImpl::key_file_base() const
{
    return QString();
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::key_text() const
{
    return QString();
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::log_directory() const
{
    // The proxy's log and key files go beside the application's log file.
    return vtdl::VtdlApplicationLog::default_directory();
}

// Asks the preferences through a method, unlike the neighbouring getters that read a field, so the
// decision is made there.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_debug_log() const
{
    return prefs_->is_debug_log();
}

std::uint32_t VtfsSessionConfigurationPropertiesLoaderImpl::log_keep_days() const
{
    return prefs_->log_keep_days;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::proxy_log_enabled() const
{
    return prefs_->proxy_log_enabled;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::log_level() const
{
    return prefs_->log_level;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::log_limit_enabled() const
{
    return prefs_->log_limit_enabled;
}

std::int64_t VtfsSessionConfigurationPropertiesLoaderImpl::log_limit_size() const
{
    return prefs_->log_limit_size;
}

std::uint32_t VtfsSessionConfigurationPropertiesLoaderImpl::log_limit_count() const
{
    return prefs_->log_limit_count;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::pref_flag_a() const
{
    return prefs_->pref_flag_a;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::pref_flag_b() const
{
    return prefs_->pref_flag_b;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::romt_override_a() const
{
    return prefs_->romt_override_a;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::romt_override_b() const
{
    return prefs_->romt_override_b;
}

// Passes the preference's text on as it stands; no parsing or normalising happens here.
QString VtfsSessionConfigurationPropertiesLoaderImpl::speed_limit() const
{
    return prefs_->speed_limit;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::extra_texts_enabled() const
{
    return prefs_->extra_texts_enabled;
}

// Stays 0 until the server configuration is filled; set_transport_from() puts in the URL's port or
// the transport's default.
std::uint16_t VtfsSessionConfigurationPropertiesLoaderImpl::port() const
{
    return server_->port;
}

// A constant no, whatever the authentication method is.
bool VtfsSessionConfigurationPropertiesLoaderImpl::use_key_file() const
{
    return false;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::is_romt() const
{
    return server_->transport == QLatin1String("romt");
}

// True for both WebSocket transports; is_ws() tells them apart. For "wss" this is true and is_ws()
// false, for "ws" both are true, and for "tcp" both are false.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_websocket() const
{
    return server_->transport == QLatin1String("wss") || server_->transport == QLatin1String("ws");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::is_ws() const
{
    return server_->transport == QLatin1String("ws");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::server_flag_a() const
{
    return server_->server_flag_a;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::server_flag_b() const
{
    return server_->server_flag_b;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::web_proxy_host() const
{
    return server_->web_proxy_host;
}

// 0 unless the start-up code has set a port.
std::uint16_t VtfsSessionConfigurationPropertiesLoaderImpl::web_proxy_port() const
{
    return server_->web_proxy_port;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::web_proxy_bypass_list() const
{
    return server_->web_proxy_bypass_list;
}

// This and the next two getters test the same word, so at most one of them is true. An empty or
// different word makes all three false, and a caller has to cope with that case.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_romt_fair_fast() const
{
    return server_->romt_mode == QLatin1String("fair_fast");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::is_romt_aggressive() const
{
    return server_->romt_mode == QLatin1String("aggressive");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::is_romt_modest() const
{
    return server_->romt_mode == QLatin1String("modest");
}

// True by default, unlike the other server flags, which start as false.
bool VtfsSessionConfigurationPropertiesLoaderImpl::romt_flag() const
{
    return server_->romt_flag;
}

std::uint32_t VtfsSessionConfigurationPropertiesLoaderImpl::romt_value() const
{
    return server_->romt_value;
}

// Text, not a number; both rates are "100M" unless the server configuration was given others.
QString VtfsSessionConfigurationPropertiesLoaderImpl::romt_rate_a() const
{
    return server_->romt_rate_a;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::romt_rate_b() const
{
    return server_->romt_rate_b;
}

// Only the exact word "off" counts. An unset option is an empty string and so gives false, the
// same as any other word.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_option_off() const
{
    return server_->option_word == QLatin1String("off");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::server_flag_c() const
{
    return server_->server_flag_c;
}

std::uint32_t VtfsSessionConfigurationPropertiesLoaderImpl::server_value() const
{
    return server_->server_value;
}

// False for an empty or unfamiliar encryption word, so false does not prove that a known
// encryption was chosen.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_plain() const
{
    return server_->encryption == QLatin1String("plain");
}

// This and is_hashed_access_auth() compare the same field and are never both true; for any other
// method both are false.
bool VtfsSessionConfigurationPropertiesLoaderImpl::is_pubkey_auth() const
{
    return server_->auth_method == QLatin1String("pubkey_auth");
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::is_hashed_access_auth() const
{
    return server_->auth_method == QLatin1String("hashed_acc");
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::extra_text_1() const
{
    return server_->extra_text_1;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::extra_text_2() const
{
    return server_->extra_text_2;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::extra_text_3() const
{
    return server_->extra_text_3;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::server_flag_d() const
{
    return server_->server_flag_d;
}

bool VtfsSessionConfigurationPropertiesLoaderImpl::server_flag_e() const
{
    return server_->server_flag_e;
}

QString VtfsSessionConfigurationPropertiesLoaderImpl::session_id() const
{
    return server_->session_id;
}

// Ignores both arguments, writes nothing and reports false, so a caller must not expect a file to
// exist afterwards.
bool VtfsSessionConfigurationPropertiesLoaderImpl::write_key_file(const QByteArray&, const QString&) const
{
    return false;
}
