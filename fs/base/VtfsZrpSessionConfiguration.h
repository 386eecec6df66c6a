// Connect parameters of one session, filled from the launch settings by
// just_connect and read by the terminal proxy client when it starts the proxy,
// connects and sets up operations. The client writes the negotiated cipher and
// host key back. No lock of its own: filled before the client exists, and the
// writes made later are single texts from one thread each.
//
// Use:
//   fs::VtfsZrpSessionConfiguration conf(parent);
//   QString password;  QFile key_file;
//   conf.just_connect(settings, host, QString(), password, key_file);
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

// The header uses these two only by reference, so their own headers are not pulled into each
// includer.
class QFile;
class VtfsSessionConfigurationPropertiesLoader;

namespace fs {

// Fields start empty, 0, false or at the default rate, and no getter tells whether just_connect
// has run. Use a fresh object for each connect: a proxy address, session id or login flag from an
// earlier fill is not reset by a second one.
class VtfsZrpSessionConfiguration : public QObject {
    Q_OBJECT
public:
    // 100 * 1024 * 1024. It is both the starting value of the two rates and their fallback when
    // the settings give no usable one.
    static constexpr std::int64_t default_romt_rate = 104857600;

    explicit VtfsZrpSessionConfiguration(QObject* parent = nullptr);
    ~VtfsZrpSessionConfiguration() override;

    // Fills the record from the settings. False when a private key file was
    // asked for but could not be written (the user has been told).
    bool just_connect(const VtfsSessionConfigurationPropertiesLoader& settings, const QString& host,
                      const QString& user_name, QString& password, QFile& key_file);

    // Getters that return a reference show the live field, not a snapshot: a kept reference sees
    // what a later setter or just_connect writes.
    const std::u16string& host() const { return host_; }
    std::uint32_t port() const { return port_; }
    const std::u16string& user_name() const { return user_name_; }
    const std::u16string& password() const { return password_; }
    // Filled for hashed access login only.
    const std::u16string& session_id() const { return session_id_; }
    const std::u16string& operation_text_a() const { return operation_text_a_; }
    const std::u16string& operation_text_b() const { return operation_text_b_; }
    const std::u16string& operation_text_c() const { return operation_text_c_; }
    const std::u16string& proxy_log_path() const { return proxy_log_path_; }
    // 2 for debug and 3 for any other level; 0 means the record has not been filled yet.
    std::uint32_t proxy_log_level() const { return proxy_log_level_; }
    // Size and count are both 0 when the log limit is off.
    std::int64_t proxy_log_rotation_size() const { return proxy_log_rotation_size_; }
    std::uint32_t proxy_log_rotation_count() const { return proxy_log_rotation_count_; }
    bool trace_switch_1() const { return trace_switch_1_; }
    // Follows the debug log setting and so agrees with trace_switch_3 once filled.
    bool trace_switch_2() const { return trace_switch_2_; }
    bool trace_switch_3() const { return trace_switch_3_; }
    // Filled only with debug logging on, otherwise 0 in a fresh record; 3 days read as 259200.
    std::int32_t log_retention_seconds() const { return log_retention_seconds_; }
    const std::u16string& statistics_folder() const { return statistics_folder_; }
    const std::u16string& statistics_file_name() const { return statistics_file_name_; }
    bool terminal_switch_1() const { return terminal_switch_1_; }
    bool terminal_switch_2() const { return terminal_switch_2_; }
    // Check this before the romt port, mode, flag and value: in a fresh record they are filled
    // only when it is true.
    bool use_romt() const { return use_romt_; }
    std::uint16_t romt_port() const { return romt_port_; }
    // 1 to 4 when romt is in use; 0 in a fresh record without it.
    std::uint32_t romt_mode() const { return romt_mode_; }
    std::int64_t romt_rate_a() const { return romt_rate_a_; }
    std::int64_t romt_rate_b() const { return romt_rate_b_; }
    // True unless the settings override it, yet false in a fresh record that does not use romt.
    bool romt_flag() const { return romt_flag_; }
    std::uint32_t romt_value() const { return romt_value_; }
    bool is_websocket() const { return is_websocket_; }
    bool is_plain_ws() const { return is_plain_ws_; }
    bool server_switch_a() const { return server_switch_a_; }
    bool server_switch_b() const { return server_switch_b_; }
    // Host and port joined by a colon, or empty if either was missing from the settings.
    const std::u16string& network_proxy_address() const { return network_proxy_address_; }
    // Filled independently of the address, so it can hold a list while the address is empty.
    const std::u16string& network_proxy_bypass() const { return network_proxy_bypass_; }
    std::uint32_t connect_value_a() const { return connect_value_a_; }
    // This value and connect_value_c and connect_value_d do not depend on the settings: filling
    // makes them 1, 180 and 2.
    std::uint32_t connect_value_b() const { return connect_value_b_; }
    // After a successful just_connect on a fresh object exactly one of password_auth and
    // pubkey_auth is true; after a failed one both are false.
    bool password_auth() const { return password_auth_; }
    bool pubkey_auth() const { return pubkey_auth_; }
    // The path of the key file written for this session, the word NONE for a key without a file,
    // or empty for password login.
    const std::u16string& private_key_file() const { return private_key_file_; }
    // NONE for a key without a file; not filled when a key file is written.
    const std::u16string& private_key_directory() const { return private_key_directory_; }
    // Both key switches are true for a key without a file. With a file they come from
    // server_flag_d and server_flag_e.
    bool key_switch_a() const { return key_switch_a_; }
    bool key_switch_b() const { return key_switch_b_; }
    // Not a third method beside the other two: when this is true, password_auth is true as well.
    bool hashed_access_auth() const { return hashed_access_auth_; }
    std::uint32_t connect_value_c() const { return connect_value_c_; }
    std::uint32_t connect_value_d() const { return connect_value_d_; }
    std::uint32_t connect_value_e() const { return connect_value_e_; }
    // Number of leading entries of ciphers() to read, 4 or, for a plain connection, 1.
    std::uint32_t cipher_count() const { return cipher_count_; }
    const std::array<std::uint32_t, 4>& ciphers() const { return ciphers_; }
    // 10 or 12 once filled. Read algorithms() only up to this count, as zeros may follow.
    std::uint32_t algorithm_count() const { return algorithm_count_; }
    const std::array<std::uint32_t, 12>& algorithms() const { return algorithms_; }
    // Not negative when it comes from just_connect, but set_speed_limit stores its value
    // unchecked.
    std::int64_t speed_limit_value() const { return speed_limit_value_; }
    const std::u16string& speed_limit_text() const { return speed_limit_text_; }
    // When this is false the three texts may still be partly filled, so test it before using them
    // as a set.
    bool extra_texts_complete() const { return extra_texts_complete_; }
    const std::u16string& extra_text_1() const { return extra_text_1_; }
    const std::u16string& extra_text_2() const { return extra_text_2_; }
    const std::u16string& extra_text_3() const { return extra_text_3_; }
    // This and the two server key texts stay empty until the setters below are called;
    // just_connect does not reset them.
    const std::u16string& cipher_name() const { return cipher_name_; }
    const std::u16string& server_key_fingerprint() const { return server_key_fingerprint_; }
    const std::u16string& server_key_algorithm() const { return server_key_algorithm_; }

    // Written by the proxy client while connecting.
    void set_cipher_name(const std::u16string& name) { cipher_name_ = name; }
    void set_server_key_fingerprint(const std::u16string& text) { server_key_fingerprint_ = text; }
    void set_server_key_algorithm(const std::u16string& text) { server_key_algorithm_ = text; }
    // Written when the user changes the speed limit.
    void set_speed_limit(std::int64_t value, const std::u16string& text);

private:
    // The fill steps write straight into the fields and rely on just_connect for their order:
    // fill_romt runs only after fill_transport has set use_romt_.
    void fill_logging(const VtfsSessionConfigurationPropertiesLoader& settings);
    void fill_transport(const VtfsSessionConfigurationPropertiesLoader& settings);
    void fill_romt(const VtfsSessionConfigurationPropertiesLoader& settings);
    void fill_lists(const VtfsSessionConfigurationPropertiesLoader& settings);
    bool fill_authentication(const VtfsSessionConfigurationPropertiesLoader& settings,
                             const QString& key_file_base, QString& password, QFile& key_file);

    std::u16string host_;
    // Wider than romt_port_, although both are filled from the same setting.
    std::uint32_t port_ = 0;
    std::u16string user_name_;
    // Kept for password login and for a key without a file; empty once a key file has been
    // written.
    std::u16string password_;
    std::u16string session_id_;
    std::u16string operation_text_a_, operation_text_b_, operation_text_c_;
    std::u16string proxy_log_path_;
    std::uint32_t proxy_log_level_ = 0;
    std::int64_t proxy_log_rotation_size_ = 0;
    std::uint32_t proxy_log_rotation_count_ = 0;
    bool trace_switch_1_ = false;
    bool trace_switch_2_ = false;
    bool trace_switch_3_ = false;
    std::int32_t log_retention_seconds_ = 0;
    std::u16string statistics_folder_, statistics_file_name_;
    bool terminal_switch_1_ = false;
    bool terminal_switch_2_ = false;
    bool use_romt_ = false;
    std::uint16_t romt_port_ = 0;
    std::uint32_t romt_mode_ = 0;
    std::int64_t romt_rate_a_ = default_romt_rate;
    std::int64_t romt_rate_b_ = default_romt_rate;
    bool romt_flag_ = false;
    std::uint32_t romt_value_ = 0;
    bool is_websocket_ = false;
    bool is_plain_ws_ = false;
    bool server_switch_a_ = false;
    bool server_switch_b_ = false;
    std::u16string network_proxy_address_;
    std::u16string network_proxy_bypass_;
    std::uint32_t connect_value_a_ = 0;
    std::uint32_t connect_value_b_ = 0;
    bool password_auth_ = false;
    bool pubkey_auth_ = false;
    std::u16string private_key_file_;
    std::u16string private_key_directory_;
    bool key_switch_a_ = false;
    bool key_switch_b_ = false;
    bool hashed_access_auth_ = false;
    std::uint32_t connect_value_c_ = 0;
    std::uint32_t connect_value_d_ = 0;
    std::uint32_t connect_value_e_ = 0;
    std::uint32_t cipher_count_ = 0;
    std::array<std::uint32_t, 4> ciphers_{};
    std::uint32_t algorithm_count_ = 0;
    // Sized for the longer of the two lists, 12 ids; a longer list needs a larger array here and
    // in the getter.
    std::array<std::uint32_t, 12> algorithms_{};
    std::int64_t speed_limit_value_ = 0;
    std::u16string speed_limit_text_;
    bool extra_texts_complete_ = false;
    // Held percent-encoded as paths, not as entered in the settings.
    std::u16string extra_text_1_, extra_text_2_, extra_text_3_;
    std::u16string cipher_name_;
    std::u16string server_key_fingerprint_;
    std::u16string server_key_algorithm_;
};

}  // namespace fs
