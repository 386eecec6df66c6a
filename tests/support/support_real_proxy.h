// A real terminal proxy (the staged executable) serving a server root in a
// temporary folder, with the settings, configuration and recording handlers
// that the facade and the session operations need. Free of any test
// framework, so that the operation tests link it too.
#pragma once

#include "fs/base/VtfsConnectionHandler.h"
#include "fs/base/VtfsSessionConfigurationPropertiesLoader.h"
#include "fs/base/VtfsSessionHandler.h"
#include "fs/base/VtfsTransferHandler.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace fs {
// Declared without its definition, which is enough for the unique_ptr in RealSession. Its
// destruction needs the full type, so ~RealSession is defined in the .cpp, where the facade's
// header is included.
class VtfsZrpFileSystem;
}

namespace fstest {

// Where the proxy is staged; empty when it has not been built.
std::u16string stagedProxyPath();

// Answers the configuration's questions with fixed values. Just the log folder and the session id
// are fields, and a test that changes them must do so before RealSession::create() hands the
// settings to the configuration.
class ProxySettings : public VtfsSessionConfigurationPropertiesLoader {
public:
    // Empty until the ServerRoot constructor points it at its own logs folder.
    QString log_dir;
    // Also the name of the folder under root/sessions. The ServerRoot constructor creates that
    // folder from this value, so changing it later makes session() name a folder that was not
    // created there.
    QString session = QStringLiteral("S3cr3t-session-7f3a");

    QString key_file_base() const override { return QString(); }
    QString key_text() const override { return QString(); }
    QString log_directory() const override { return log_dir; }
    // Debug logging and the proxy log are both on, so that a run leaves details in
    // log_directory().
    bool is_debug_log() const override { return true; }
    std::uint32_t log_keep_days() const override { return 1; }
    bool proxy_log_enabled() const override { return true; }
    QString log_level() const override { return QStringLiteral("debug"); }
    bool log_limit_enabled() const override { return false; }
    std::int64_t log_limit_size() const override { return 0; }
    std::uint32_t log_limit_count() const override { return 0; }
    bool pref_flag_a() const override { return false; }
    bool pref_flag_b() const override { return false; }
    bool romt_override_a() const override { return false; }
    bool romt_override_b() const override { return false; }
    QString speed_limit() const override { return QString(); }
    bool extra_texts_enabled() const override { return false; }
    std::uint16_t port() const override { return 7000; }
    // No key file is used, which agrees with the empty key_text() and key_file_base() above.
    bool use_key_file() const override { return false; }
    bool is_romt() const override { return false; }
    bool is_websocket() const override { return false; }
    bool is_ws() const override { return false; }
    bool server_flag_a() const override { return false; }
    bool server_flag_b() const override { return false; }
    QString web_proxy_host() const override { return QString(); }
    std::uint16_t web_proxy_port() const override { return 0; }
    QString web_proxy_bypass_list() const override { return QString(); }
    bool is_romt_fair_fast() const override { return false; }
    bool is_romt_aggressive() const override { return false; }
    bool is_romt_modest() const override { return false; }
    bool romt_flag() const override { return false; }
    std::uint32_t romt_value() const override { return 0; }
    QString romt_rate_a() const override { return QStringLiteral("100M"); }
    QString romt_rate_b() const override { return QStringLiteral("100M"); }
    bool is_option_off() const override { return false; }
    bool server_flag_c() const override { return false; }
    std::uint32_t server_value() const override { return 0; }
    bool is_plain() const override { return false; }
    bool is_pubkey_auth() const override { return false; }
    // The one authentication choice here that answers true; is_plain() and is_pubkey_auth() answer
    // false.
    bool is_hashed_access_auth() const override { return true; }
    QString extra_text_1() const override { return QString(); }
    QString extra_text_2() const override { return QString(); }
    QString extra_text_3() const override { return QString(); }
    bool server_flag_d() const override { return false; }
    bool server_flag_e() const override { return false; }
    QString session_id() const override { return session; }
    // Reports success without writing anything, so no key material reaches the disk from here.
    bool write_key_file(const QByteArray&, const QString&) const override { return true; }
};

// Ignores the statistics callbacks, for tests that look at the connection and the transfer
// instead.
class NullSessionHandler : public VtfsSessionHandler {
public:
    void on_tcp_stat_notified(const std::u16string&, std::uint64_t, std::uint64_t) override {}
    void on_romt_stat_notified(const std::u16string&, std::uint64_t, std::uint64_t) override {}
    void on_ws_stat_notified(const std::u16string&, std::uint64_t, std::uint64_t) override {}
    void on_mixed_stat_notified(const std::u16string&, std::uint64_t, std::uint64_t) override {}
    void on_stat_recording_path_notified(const std::u16string&) override {}
    void on_op_stat_recording_path_notified(const std::u16string&) override {}
};

// Records the callbacks by name; answers host keys with `accept_host_key`.
class RecordingConnectionHandler : public VtfsConnectionHandler {
public:
    // Set it to false before connecting to have the host key refused; the request is recorded
    // either way.
    bool accept_host_key = true;
    // Stays false until on_finished reports the outcome, and takes its value from there each time.
    // It is not guarded by lock_, unlike the events.
    bool connected = false;

    // Returns a copy taken under the lock, so the caller can go through it while callbacks keep
    // adding.
    QStringList events() const;

    // Ready at once, so that finishing is not held back by this handler.
    bool is_finish_ready() override { return true; }
    void on_finished(bool connected, bool, bool, bool, std::uint16_t) override;
    void on_hostname_resolving(const std::u16string&) override { add(QStringLiteral("resolving")); }
    void on_connecting(const std::u16string&) override { add(QStringLiteral("connecting")); }
    void on_conn_negotiated(const std::u16string&, std::int32_t, const std::u16string&,
                            const std::u16string&) override
    {
        add(QStringLiteral("conn_negotiated"));
    }
    void on_sess_negotiated(std::uint16_t, const std::u16string&, const std::u16string&,
                            const std::u16string&) override
    {
        add(QStringLiteral("sess_negotiated"));
    }
    void on_authenticating() override { add(QStringLiteral("authenticating")); }
    void on_authentication_negotiated(bool, const std::u16string&, std::uint16_t) override
    {
        add(QStringLiteral("auth_negotiated"));
    }
    bool on_known_host_requested(const std::u16string&, const std::u16string&, const std::u16string&, bool,
                                 bool) override
    {
        add(QStringLiteral("known_host"));
        return accept_host_key;
    }
    // Answers with an empty name and leaves no event, so a test cannot see from events() that it
    // was asked. The passphrase request below behaves the same.
    std::u16string on_username_requested(const std::u16string&) override { return {}; }
    std::u16string on_passphrase_requested(const std::u16string&, const std::u16string&,
                                           const std::u16string&) override
    {
        return {};
    }

private:
    // The single way into events_, which keeps each append under the lock.
    void add(const QString& event);
    // Mutable because events() is const and still has to lock.
    mutable std::mutex lock_;
    QStringList events_;
};

// Records the transfer callbacks as "name:argument" texts.
class RecordingTransferHandler : public VtfsTransferHandler {
public:
    // Atomic, so a test can raise it from one thread while the transfer asks from another.
    std::atomic<bool> stop{false};
    // Raised (stop = true) once this many bytes have been reported.
    qint64 stop_after_bytes = -1;
    // The running total of the sizes passed to dataTransferred. Neither it nor `events` has a
    // lock, so read them once the transfer has stopped calling back.
    qint64 bytes = 0;
    QStringList events;

    int count(const QString& name) const;

    bool is_stop_requested() override { return stop.load(); }
    void recordingPathNotified(const QString& path) override { events << QStringLiteral("record:") + path; }
    void transferStarted(const QString& name, qint64) override { events << QStringLiteral("started:") + name; }
    void dataTransferred(qint64 size) override;
    void transferCompleted(const QString& name) override { events << QStringLiteral("file_completed:") + name; }
    void transferFailed(const QString& name, quint16 reason) override
    {
        // The reason is four hex digits, so reason 10 for a.txt gives "file_failed:a.txt:000a".
        events << QStringLiteral("file_failed:%1:%2").arg(name).arg(reason, 4, 16, QLatin1Char('0'));
    }
    void aborted() override { events << QStringLiteral("aborted"); }
    void disconnected() override { events << QStringLiteral("disconnected"); }
    void listed(qint64, qint64) override { events << QStringLiteral("listed"); }
    void completed() override { events << QStringLiteral("completed"); }
    void failed() override { events << QStringLiteral("failed"); }
    void filesAccepted(qint64, qint64, quint64, const QStringList&) override { events << QStringLiteral("accepted"); }
    void filesAcceptedDir(quint64, quint64) override { events << QStringLiteral("accepted_dir"); }
    bool overwriteConfirmationRequested(const QString&, qint64, const QDateTime&, const QString&, qint64,
                                        const QDateTime&, const QString&, bool&) override
    {
        events << QStringLiteral("overwrite?");
        // Declines the overwrite and leaves the to_all argument untouched, so the caller's value
        // stands.
        return false;
    }
    bool fileConfirmationRequested(quint32, const QString&, bool, qint64, const QDateTime&, bool, const QString&, bool,
                                   qint64, const QDateTime&, const QString&, bool) override
    {
        events << QStringLiteral("file?");
        // Declines the file, after recording that the question came.
        return false;
    }
};

// A server root with one session folder, a log folder and a destination.
class ServerRoot {
public:
    // The flavour is written to server.ini in the root as "flavour=unix" or whatever text is
    // passed; it is not checked here.
    explicit ServerRoot(const QString& flavour = QStringLiteral("unix"));

    QString root() const;
    QString session() const;
    QString logs() const;
    QString destination() const;

    // Creates the parent folders as needed and replaces an existing file. Throws
    // std::runtime_error when the file cannot be opened or written in full.
    void write(const QString& relative_to_root, const QByteArray& data) const;
    // Makes a file of `size` bytes in the session folder, with content that depends on the
    // position alone, so two files of the same size are identical.
    void add_file(const QString& relative_to_session, qint64 size) const;
    // Replaces the whole `faults` file in the root, so lines from an earlier call are gone.
    void set_faults(const QString& lines) const;

    ProxySettings settings;

private:
    // Removes the folder with its contents when the ServerRoot goes, so the paths returned above
    // are usable only while it lives.
    QTemporaryDir dir_;
};

// Configuration and facade for one server root; ZRP_SERVER_ROOT points the
// proxy at it.
class RealSession {
public:
    explicit RealSession(const QString& flavour = QStringLiteral("unix"));
    ~RealSession();

    // Starts the proxy; throws what the facade throws.
    void create();
    // create() and a connect that must succeed (host key accepted).
    void create_connected();

    // Declared first and so destroyed last: the folders outlive the configuration, the handlers
    // and the facade that work with them.
    ServerRoot server;
    fs::VtfsZrpSessionConfiguration configuration;
    NullSessionHandler session_handler;
    RecordingConnectionHandler connection;
    // Null until create() succeeds.
    std::unique_ptr<fs::VtfsZrpFileSystem> facade;
};

}  // namespace fstest
