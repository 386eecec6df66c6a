// Callback interfaces that record every call as one line of text, and a
// settings loader with plain fields, for the proxy client's tests.
#pragma once

#include "fs/base/VtfsConnectionHandler.h"
#include "fs/base/VtfsSessionConfigurationPropertiesLoader.h"
#include "fs/base/VtfsSessionHandler.h"
#include "fs/base/VtfsTransferHandler.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zrptest {

std::string narrow(const std::u16string& text);

// Open descriptors and threads of this process, to show that nothing leaks.
int open_descriptors();
// One count says little, since the process has threads of its own: take one before the work and
// one after, and compare them.
int thread_count();

// Lines of calls, safe to add to from any thread.
class CallLog {
public:
    void add(std::string line);
    // Returns a copy: a test can walk through it while callbacks go on adding, but lines added
    // later need a new call.
    std::vector<std::string> lines() const;
    // Waits until a line starting with `prefix` is there; returns it or "".
    std::string wait_for(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // wait_for accepts a line that is already there, so clear between two steps when the second
    // waits for a prefix that the first may have logged.
    void clear();

private:
    // Mutable because lines() and wait_for() are const. A mutex cannot be copied, so neither can a
    // CallLog or a handler that holds one.
    mutable std::mutex lock_;
    mutable std::condition_variable signal_;
    std::vector<std::string> lines_;
};

// The Qt log lines (debug ones included) written while it lives, from any
// thread. One at a time.
class CapturedLog {
public:
    // The class has no data members, so the captured lines live outside the object. Two objects
    // would share that one place, which is why they must not overlap.
    CapturedLog();
    ~CapturedLog();
    // A copy would bring a second destructor run for a capture that was started once.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::size_t count(const std::string& line) const;
    void clear();
};

// The atomic members may be changed by the test while another thread is calling in. The two string
// answers have no lock, so set them before the connection can ask for them.
class RecordingConnectionHandler : public VtfsConnectionHandler {
public:
    bool is_finish_ready() override;
    // The four flags are of one type, so swapping two of them here would still override and
    // compile; their order has to follow the base class.
    void on_finished(bool connected, bool aborted, bool server_busy, bool authentication_failed,
                     std::uint16_t reason) override;
    void on_hostname_resolving(const std::u16string& host_name) override;
    void on_connecting(const std::u16string& host_name) override;
    void on_conn_negotiated(const std::u16string& host_name, std::int32_t error_number,
                            const std::u16string& cipher_name, const std::u16string& cipher_description) override;
    // The fingerprint comes before the algorithm here, but after it in on_known_host_requested.
    // Both are strings, so a mix-up compiles without complaint.
    void on_sess_negotiated(std::uint16_t reason, const std::u16string& encryption_cipher,
                            const std::u16string& server_key_fingerprint,
                            const std::u16string& server_key_algorithm) override;
    void on_authenticating() override;
    void on_authentication_negotiated(bool completed, const std::u16string& user_name, std::uint16_t reason) override;
    bool on_known_host_requested(const std::u16string& host_name, const std::u16string& fingerprint_algorithm,
                                 const std::u16string& fingerprint, bool new_unknown,
                                 bool hit_alternative_known) override;
    std::u16string on_username_requested(const std::u16string& host_name) override;
    std::u16string on_passphrase_requested(const std::u16string& host_name, const std::u16string& user_name,
                                           const std::u16string& prompt) override;

    CallLog log;
    std::atomic<bool> finish_ready{true};
    // Atomic so that the test can read the number while polls may still be going on.
    std::atomic<int> finish_ready_polls{0};
    std::atomic<bool> trust_host{true};
    std::u16string user_name_answer = u"user";
    std::u16string passphrase_answer;
};

class RecordingSessionHandler : public VtfsSessionHandler {
public:
    // The four stat callbacks share one signature, so which of them was called is the sole mark of
    // the kind of count; tx comes before rx in each.
    void on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx) override;
    void on_stat_recording_path_notified(const std::u16string& path) override;
    void on_op_stat_recording_path_notified(const std::u16string& path) override;

    CallLog log;
};

// Three of the callbacks return a decision: the stop query and the two confirmations. Of the
// fields for their answers, stop alone is atomic and may be flipped during a transfer; set the
// others before it.
class RecordingTransferHandler : public VtfsTransferHandler {
public:
    bool is_stop_requested() override;
    void recordingPathNotified(const QString& path) override;
    void transferStarted(const QString& file_name, qint64 size) override;
    void dataTransferred(qint64 size) override;
    void transferCompleted(const QString& file_name) override;
    void transferFailed(const QString& file_name, quint16 reason) override;
    void aborted() override;
    void disconnected() override;
    void listed(qint64 size_accepted, qint64 transfer_size_accepted) override;
    void completed() override;
    void failed() override;
    void filesAccepted(qint64 size, qint64 transfer_size, quint64 file_count, const QStringList& file_names) override;
    void filesAcceptedDir(quint64 directory_count, quint64 empty_directory_count) override;
    // Gives two answers: the returned bool, and to_all, which the caller passes by reference. The
    // file confirmation below has no such second answer.
    bool overwriteConfirmationRequested(const QString& source_path, qint64 source_size, const QDateTime& source_time,
                                        const QString& target_path, qint64 target_size, const QDateTime& target_time,
                                        const QString& destination_path, bool& to_all) override;
    bool fileConfirmationRequested(quint32 source_index, const QString& source_path, bool source_is_directory,
                                   qint64 source_size, const QDateTime& source_time, bool target_found,
                                   const QString& target_path, bool target_is_directory, qint64 target_size,
                                   const QDateTime& target_time, const QString& destination_path,
                                   bool to_remote) override;

    CallLog log;
    std::atomic<bool> stop{false};
    std::atomic<int> stop_queries{0};
    bool overwrite_answer = true;
    bool overwrite_to_all = false;
    bool overwrite_throws = false;
    bool file_answer = true;
    // Not atomic, unlike stop_queries, so read it when no callback can still be running.
    qint64 bytes = 0;
};

// Settings with every answer a plain field, defaults as this system gives them.
class FakeSettings : public VtfsSessionConfigurationPropertiesLoader {
public:
    // The _v ending keeps a field apart from its getter, as C++ does not let a data member and a
    // member function share a name.
    QString key_file_base_v, key_text_v, log_directory_v = QStringLiteral("/tmp/logs");
    bool is_debug_log_v = false;
    std::uint32_t log_keep_days_v = 3;
    bool proxy_log_enabled_v = true;
    QString log_level_v = QStringLiteral("normal");
    // The limit's size and count are handed out whether this is true or not; combining them is
    // left to the reader of the settings.
    bool log_limit_enabled_v = false;
    std::int64_t log_limit_size_v = 1048576;
    std::uint32_t log_limit_count_v = 5;
    bool pref_flag_a_v = false, pref_flag_b_v = false, romt_override_a_v = false, romt_override_b_v = false;
    QString speed_limit_v;
    bool extra_texts_enabled_v = false;
    std::uint16_t port_v = 2222;
    // These flags are independent: nothing here stops two from being true together or derives one
    // from another, so a test must choose a combination that makes sense.
    bool use_key_file_v = false, is_romt_v = false, is_websocket_v = false, is_ws_v = false;
    bool server_flag_a_v = false, server_flag_b_v = false;
    QString web_proxy_host_v;
    std::uint16_t web_proxy_port_v = 0;
    QString web_proxy_bypass_list_v;
    bool is_romt_fair_fast_v = false, is_romt_aggressive_v = false, is_romt_modest_v = false, romt_flag_v = false;
    std::uint32_t romt_value_v = 0;
    QString romt_rate_a_v = QStringLiteral("100M"), romt_rate_b_v = QStringLiteral("100M");
    bool is_option_off_v = false, server_flag_c_v = false;
    std::uint32_t server_value_v = 7;
    // The hashed variant is on by default. Setting another flag does not clear it, so a test that
    // wants just plain or pubkey must also set this one to false.
    bool is_plain_v = false, is_pubkey_auth_v = false, is_hashed_access_auth_v = true;
    QString extra_text_1_v, extra_text_2_v, extra_text_3_v;
    bool server_flag_d_v = false, server_flag_e_v = false;
    QString session_id_v = QStringLiteral("session-1");
    // With false, write_key_file reports failure, yet the call is still added to written.
    bool write_key_file_result = true;
    // Mutable because write_key_file is const. It has no lock, so read it when no other thread can
    // be calling.
    mutable std::vector<std::pair<QByteArray, QString>> written;

    // The getters read their field at the time of the call, so a change made after the object was
    // handed over shows in the next call.
    QString key_file_base() const override { return key_file_base_v; }
    QString key_text() const override { return key_text_v; }
    QString log_directory() const override { return log_directory_v; }
    bool is_debug_log() const override { return is_debug_log_v; }
    std::uint32_t log_keep_days() const override { return log_keep_days_v; }
    bool proxy_log_enabled() const override { return proxy_log_enabled_v; }
    QString log_level() const override { return log_level_v; }
    bool log_limit_enabled() const override { return log_limit_enabled_v; }
    std::int64_t log_limit_size() const override { return log_limit_size_v; }
    std::uint32_t log_limit_count() const override { return log_limit_count_v; }
    bool pref_flag_a() const override { return pref_flag_a_v; }
    bool pref_flag_b() const override { return pref_flag_b_v; }
    bool romt_override_a() const override { return romt_override_a_v; }
    bool romt_override_b() const override { return romt_override_b_v; }
    QString speed_limit() const override { return speed_limit_v; }
    bool extra_texts_enabled() const override { return extra_texts_enabled_v; }
    std::uint16_t port() const override { return port_v; }
    bool use_key_file() const override { return use_key_file_v; }
    bool is_romt() const override { return is_romt_v; }
    bool is_websocket() const override { return is_websocket_v; }
    bool is_ws() const override { return is_ws_v; }
    bool server_flag_a() const override { return server_flag_a_v; }
    bool server_flag_b() const override { return server_flag_b_v; }
    QString web_proxy_host() const override { return web_proxy_host_v; }
    std::uint16_t web_proxy_port() const override { return web_proxy_port_v; }
    QString web_proxy_bypass_list() const override { return web_proxy_bypass_list_v; }
    bool is_romt_fair_fast() const override { return is_romt_fair_fast_v; }
    bool is_romt_aggressive() const override { return is_romt_aggressive_v; }
    bool is_romt_modest() const override { return is_romt_modest_v; }
    bool romt_flag() const override { return romt_flag_v; }
    std::uint32_t romt_value() const override { return romt_value_v; }
    QString romt_rate_a() const override { return romt_rate_a_v; }
    QString romt_rate_b() const override { return romt_rate_b_v; }
    bool is_option_off() const override { return is_option_off_v; }
    bool server_flag_c() const override { return server_flag_c_v; }
    std::uint32_t server_value() const override { return server_value_v; }
    bool is_plain() const override { return is_plain_v; }
    bool is_pubkey_auth() const override { return is_pubkey_auth_v; }
    bool is_hashed_access_auth() const override { return is_hashed_access_auth_v; }
    QString extra_text_1() const override { return extra_text_1_v; }
    QString extra_text_2() const override { return extra_text_2_v; }
    QString extra_text_3() const override { return extra_text_3_v; }
    bool server_flag_d() const override { return server_flag_d_v; }
    bool server_flag_e() const override { return server_flag_e_v; }
    QString session_id() const override { return session_id_v; }
    // Writes nothing to disk: it keeps the arguments and returns the preset result. Two calls for
    // the same file leave two entries, in call order, so a test can spot a repeated write.
    bool write_key_file(const QByteArray& key, const QString& file) const override
    {
        written.emplace_back(key, file);
        return write_key_file_result;
    }
};

}  // namespace zrptest
