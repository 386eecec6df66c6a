// Settings read by the session configuration when it connects. The order of
// the operations is fixed; implementations answer from the launch settings.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The getters have no separate way to report a failure, so an implementation has to express a
// missing setting through the returned value itself.
class VtfsSessionConfigurationPropertiesLoader {
public:
    // Virtual so that deleting an implementation through a pointer to this interface runs its own
    // destructor.
    virtual ~VtfsSessionConfigurationPropertiesLoader() = default;

    virtual QString key_file_base() const = 0;
    virtual QString key_text() const = 0;
    virtual QString log_directory() const = 0;
    virtual bool is_debug_log() const = 0;
    virtual std::uint32_t log_keep_days() const = 0;
    virtual bool proxy_log_enabled() const = 0;
    virtual QString log_level() const = 0;
    virtual bool log_limit_enabled() const = 0;
    // Signed 64-bit, so limits above 4 GB fit, but the type also lets negative values through.
    virtual std::int64_t log_limit_size() const = 0;
    virtual std::uint32_t log_limit_count() const = 0;
    virtual bool pref_flag_a() const = 0;
    virtual bool pref_flag_b() const = 0;
    virtual bool romt_override_a() const = 0;
    virtual bool romt_override_b() const = 0;
    // Handed over as text, so a caller that needs a number has to parse it and deal with text that
    // is none.
    virtual QString speed_limit() const = 0;
    virtual bool extra_texts_enabled() const = 0;
    // Holds 0 to 65535. A wider setting must be range-checked before it is returned, as 65536
    // would silently become 0.
    virtual std::uint16_t port() const = 0;
    virtual bool use_key_file() const = 0;
    virtual bool is_romt() const = 0;
    virtual bool is_websocket() const = 0;
    virtual bool is_ws() const = 0;
    virtual bool server_flag_a() const = 0;
    virtual bool server_flag_b() const = 0;
    virtual QString web_proxy_host() const = 0;
    virtual std::uint16_t web_proxy_port() const = 0;
    virtual QString web_proxy_bypass_list() const = 0;
    // This and the next two are independent flags; the interface itself does not stop an
    // implementation from returning true for several of them or for none.
    virtual bool is_romt_fair_fast() const = 0;
    virtual bool is_romt_aggressive() const = 0;
    virtual bool is_romt_modest() const = 0;
    virtual bool romt_flag() const = 0;
    virtual std::uint32_t romt_value() const = 0;
    virtual QString romt_rate_a() const = 0;
    virtual QString romt_rate_b() const = 0;
    virtual bool is_option_off() const = 0;
    virtual bool server_flag_c() const = 0;
    virtual std::uint32_t server_value() const = 0;
    virtual bool is_plain() const = 0;
    virtual bool is_pubkey_auth() const = 0;
    virtual bool is_hashed_access_auth() const = 0;
    virtual QString extra_text_1() const = 0;
    virtual QString extra_text_2() const = 0;
    virtual QString extra_text_3() const = 0;
    virtual bool server_flag_d() const = 0;
    virtual bool server_flag_e() const = 0;
    virtual QString session_id() const = 0;
    // Writes `key` into `file`; returns true when it was written.
    virtual bool write_key_file(const QByteArray& key, const QString& file) const = 0;
};
