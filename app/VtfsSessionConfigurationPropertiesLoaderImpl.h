// Answers the session configuration's settings from the preferences and the
// server configuration of this launch. Holds both without owning them.
#pragma once

#include "app/VtdlPreferences.h"
#include "app/VtdlServerConfiguration.h"
#include "fs/base/VtfsSessionConfigurationPropertiesLoader.h"

#include <QObject>

// Lets code that knows only the base interface ask for one setting at a time, and answers it out
// of the two objects given at construction. Every getter is const and both sources are held as
// pointers to const, so asking for a value changes neither of them through this class. QObject has
// to stay first among the bases, because moc requires that of a class with several bases.
class VtfsSessionConfigurationPropertiesLoaderImpl : public QObject, public VtfsSessionConfigurationPropertiesLoader {
    Q_OBJECT
public:
    // The caller must keep both objects alive for as long as this one may be asked. The parent
    // follows the usual Qt ownership: a non-null parent deletes this object along with itself, and
    // with nullptr its creator has to.
    VtfsSessionConfigurationPropertiesLoaderImpl(const vtdl::VtdlPreferences* preferences,
                                                 const vtdl::VtdlServerConfiguration* server,
                                                 QObject* parent = nullptr);

    QString key_file_base() const override;
    QString key_text() const override;
    QString log_directory() const override;
    bool is_debug_log() const override;
    std::uint32_t log_keep_days() const override;
    bool proxy_log_enabled() const override;
    QString log_level() const override;
    bool log_limit_enabled() const override;
    std::int64_t log_limit_size() const override;
    std::uint32_t log_limit_count() const override;
    bool pref_flag_a() const override;
    bool pref_flag_b() const override;
    bool romt_override_a() const override;
    bool romt_override_b() const override;
    QString speed_limit() const override;
    bool extra_texts_enabled() const override;
    std::uint16_t port() const override;
    bool use_key_file() const override;
    bool is_romt() const override;
    bool is_websocket() const override;
    bool is_ws() const override;
    bool server_flag_a() const override;
    bool server_flag_b() const override;
    QString web_proxy_host() const override;
    std::uint16_t web_proxy_port() const override;
    QString web_proxy_bypass_list() const override;
    bool is_romt_fair_fast() const override;
    bool is_romt_aggressive() const override;
    bool is_romt_modest() const override;
    bool romt_flag() const override;
    std::uint32_t romt_value() const override;
    QString romt_rate_a() const override;
    QString romt_rate_b() const override;
    bool is_option_off() const override;
    bool server_flag_c() const override;
    std::uint32_t server_value() const override;
    bool is_plain() const override;
    bool is_pubkey_auth() const override;
    bool is_hashed_access_auth() const override;
    QString extra_text_1() const override;
    QString extra_text_2() const override;
    QString extra_text_3() const override;
    bool server_flag_d() const override;
    bool server_flag_e() const override;
    QString session_id() const override;
    // Nothing is written: this system keeps no key file.
    bool write_key_file(const QByteArray& key, const QString& file) const override;

private:
    // Plain pointers, and the class declares no destructor, so deleting this object frees neither
    // source.
    const vtdl::VtdlPreferences* prefs_;
    const vtdl::VtdlServerConfiguration* server_;
};
