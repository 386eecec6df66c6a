// The application's handle on one terminal proxy process: starts it, opens
// its pipe, runs the begin exchange, starts the handler threads and creates
// one terminal; connects it, runs operations on it and tears it all down.
// Two worker threads use it at once: the download queue's runs the transfer
// while the session queue's may change the speed limit. The handler carries
// one command at a time, so their commands never interleave on the pipe.
// Its own threads are the handler's.
//
//   auto client = ZrpTerminalProxyClient::create(path, u"App", u"Tag", &conf, &session_handler);
//   if (client->connect(&connection_handler)) { auto* op = client->create_pwd_op(); ... op->release(false); }
//   client->close();
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class VtfsConnectionHandler;
class VtfsSessionHandler;
class VtfsTransferHandler;

namespace fs {
class VtfsZrpSessionConfiguration;
class VtfsZrpTransferOptions;
}  // namespace fs

namespace platform {
class PipeStream;
}

namespace zrptpipc {
struct ipc_filter;
class endpoint;
}  // namespace zrptpipc

namespace zrptpc {

class ZrpTerminalProxyClientHandler;
class ZrpTerminalProxyClientListRaw;
class ZrpTerminalProxyClientPrintWorkingDirectory;
class ZrpTerminalProxyClientStart;
class ZrpTerminalProxyClientTransfer;

class ZrpTerminalProxyClient {
public:
    // Starts the proxy and brings the terminal up; throws
    // fs::VtfsFileSystemException when any step fails (nothing but a
    // possibly running proxy stays behind).
    static std::unique_ptr<ZrpTerminalProxyClient> create(const std::u16string& proxy_path,
                                                          const std::u16string& application_name,
                                                          const std::u16string& product_tag,
                                                          fs::VtfsZrpSessionConfiguration* configuration,
                                                          VtfsSessionHandler* session_handler);
    // The same, cancellable from another thread through `start` (see
    // ZrpTerminalProxyClientStart): a cancel ends the pipe wait at once and
    // kills the started proxy, and create throws. A creation that fails
    // for any reason kills the proxy it started, so none is left behind.
    static std::unique_ptr<ZrpTerminalProxyClient> create(const std::u16string& proxy_path,
                                                          const std::u16string& application_name,
                                                          const std::u16string& product_tag,
                                                          fs::VtfsZrpSessionConfiguration* configuration,
                                                          VtfsSessionHandler* session_handler,
                                                          const std::shared_ptr<ZrpTerminalProxyClientStart>& start);
    // The same over a pipe that is already connected to a peer with process
    // id `peer_pid` (an in-process peer); no process is started.
    static std::unique_ptr<ZrpTerminalProxyClient> create_on_stream(std::unique_ptr<platform::PipeStream> stream,
                                                                    pid_t peer_pid,
                                                                    const std::u16string& product_tag,
                                                                    fs::VtfsZrpSessionConfiguration* configuration,
                                                                    VtfsSessionHandler* session_handler);
    // The proxy's version banner; empty on any failure.
    static std::u16string get_banner(const std::u16string& proxy_path);

    virtual ~ZrpTerminalProxyClient();
    ZrpTerminalProxyClient(const ZrpTerminalProxyClient&) = delete;
    ZrpTerminalProxyClient& operator=(const ZrpTerminalProxyClient&) = delete;

    // Never throws.
    void close();

    // -- Ending without waiting (any thread; never blocks) --
    // Listeners of the client's end: each is called once, on the thread
    // that notices the end, when a handler thread has ended (the proxy
    // died or the pipe broke), when request_end is called, or when the
    // client is closed or destroyed; at once (on the calling thread) when
    // the end has already come. They must only store a value or wake a
    // wait: they run under the client's listener lock. Returns an id for
    // remove_end_listener, which returns only once the listener is not
    // running and will not be called again.
    std::uint64_t add_end_listener(std::function<void()> listener);
    void remove_end_listener(std::uint64_t id);
    bool end_reached() const;
    // Marks the client as ending: the end listeners run (so that a wait
    // for the user's answer to a confirmation is released at once) and
    // every wait of the client's operations looks again. Commands already
    // in flight are not cut off (see kill_link).
    void request_end();
    // Wakes the waits of the running operations (a transfer's event pump,
    // a listing's line wait), so that they look at their conditions, such
    // as a transfer handler's stop request, at once.
    void wake_operations();
    // Cuts the link to the proxy now: kills a proxy started by this client
    // (SIGKILL), or shuts the pipe of an in-process peer. Every wait on the
    // proxy then ends with a failure. True when something was cut.
    bool kill_link();
    // The proxy's process id when this client started it, else -1.
    pid_t spawned_pid() const { return spawned_pid_; }

    // Connect sequence.
    bool connect(VtfsConnectionHandler* connection_handler);
    void connect_start();
    bool connect_is_working();
    bool connect_check_result();
    void notify_speed_limit(std::uint64_t bytes_per_second);
    void set_speed_limit(std::uint64_t bytes_per_second, const std::u16string& text);
    std::u16string get_cipher_name() const;
    std::u16string get_server_key_algorithm() const;
    std::u16string get_server_key_fingerprint() const;
    static std::uint64_t speed_limit_bits(std::uint64_t bytes_per_second);

    // Operations (the caller owns one reference and gives it up with release).
    ZrpTerminalProxyClientListRaw* create_listraw_op(const std::u16string& path, const std::u16string& options,
                                                     bool probe);
    ZrpTerminalProxyClientPrintWorkingDirectory* create_pwd_op();
    ZrpTerminalProxyClientTransfer* create_cp2local_op(const std::list<std::u16string>& sources,
                                                       const std::u16string& destination,
                                                       const fs::VtfsZrpTransferOptions& options,
                                                       VtfsTransferHandler* transfer_handler, bool remote_is_windows);

    // Raising routines for failed outcomes that carry a reason code.
    [[noreturn]] static void raise_specific_failure(const std::u16string& context, std::uint8_t exit_code,
                                                    std::uint16_t reason, const std::u16string& detail, bool brief);
    [[noreturn]] static void raise_generic_failure(const std::u16string& context, std::uint8_t exit_code,
                                                   std::uint16_t reason);

    std::u16string get_working_directory() const;
    void set_working_directory(const std::u16string& path);

    bool is_connected() const { return connected_copy_; }
    std::uint16_t term_id() const { return term_id_; }
    bool server_busy() const { return server_busy_; }
    bool authentication_failed() const { return authentication_failed_; }
    std::uint16_t reason() const { return reason_; }
    ZrpTerminalProxyClientHandler* handler() const { return handler_.get(); }

    // Dispatcher thread: the three questions of the connect.
    bool on_known_host_reqested(const std::u16string& host_name, const std::u16string& fingerprint_algorithm,
                                const std::u16string& fingerprint, bool new_unknown, bool hit_alternative_known,
                                const std::u16string& known_fingerprint = {});
    std::u16string on_uname_input_requested(const std::u16string& host_name);
    std::u16string on_ppharse_input_requested(const std::u16string& host_name, const std::u16string& user_name,
                                              const std::u16string& prompt);

    // Receiver thread: assembled terminal events.
    void on_hostname_resolv(const std::u16string& host_name);
    void on_connect(const std::u16string& host_name);
    void on_conn_neg(const std::u16string& host_name, std::int32_t error_number, const std::u16string& cipher_name,
                     const std::u16string& cipher_description);
    void on_sess_neg(std::uint16_t reason, const std::u16string& cipher, const std::u16string& fingerprint,
                     const std::u16string& algorithm);
    void on_authenticating();
    void on_auth_neg(bool completed, const std::u16string& user_name, std::uint16_t reason);
    void on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx);
    void on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx);
    void on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx);
    void on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx);
    void on_stat_recording_path_notified(const std::u16string& path);
    void on_op_stat_recording_path_notified(const std::u16string& path);

    // Worker thread, from a transfer's event pump.
    bool handle_ow_confirm(VtfsTransferHandler& handler, const std::u16string& source_path, std::uint64_t source_size,
                           const std::tm& source_time, const std::u16string& target_path, std::uint64_t target_size,
                           const std::tm& target_time, const std::u16string& destination_path, bool& to_all);
    bool handle_ff_confirm(VtfsTransferHandler& handler, std::uint32_t source_index, const std::u16string& source_path,
                           bool source_is_directory, std::uint64_t source_size, const std::tm& source_time,
                           bool target_found, const std::u16string& target_path, bool target_is_directory,
                           std::uint64_t target_size, const std::tm& target_time,
                           const std::u16string& destination_path);
    static QDateTime to_date_time(const std::tm& time);

private:
    ZrpTerminalProxyClient(const std::u16string& proxy_path, const std::u16string& application_name,
                           const std::u16string& product_tag, fs::VtfsZrpSessionConfiguration* configuration,
                           VtfsSessionHandler* session_handler);
    static std::unique_ptr<ZrpTerminalProxyClient> finish_create(std::unique_ptr<ZrpTerminalProxyClient> client);

    void setup();
    void setup_ipc_filter();
    void wrap_stream(std::unique_ptr<platform::PipeStream> stream, pid_t pid);
    bool begin_term();
    bool create_term();
    void close_term(bool quiet);
    void shutdown_term(bool normal_close, bool broken_down);
    void shutdown_handler();
    void end_term(bool quiet);
    bool end_term_on_filter();
    bool end_term_through_handler(bool quiet);
    void join_handler();
    void teardown(bool broken_down);
    void require_operation_state() const;
    // A connect event, an answered question or the end arrived.
    void note_connect_progress(bool final_event);
    // Waits up to `limit` for note_connect_progress after `seen`.
    void wait_connect_progress(std::uint64_t seen, std::chrono::milliseconds limit);
    std::uint64_t connect_progress() const;
    // Runs `call` with the connect's handler and returns true; false
    // without a connect running.
    bool with_connection_handler(const std::function<void(VtfsConnectionHandler&)>& call);
    // The connect's end: no call reaches the handler any more (waits a
    // bounded time for one that is running).
    void release_connection_handler();

public:
    // Handler: one of its threads has ended.
    void on_thread_ended();

private:

    std::u16string proxy_path_;
    std::u16string application_name_;
    std::u16string product_tag_;
    std::unique_ptr<platform::PipeStream> stream_;
    std::unique_ptr<zrptpipc::endpoint> endpoint_;
    zrptpipc::ipc_filter* filter_ = nullptr;
    std::unique_ptr<ZrpTerminalProxyClientHandler> handler_;
    fs::VtfsZrpSessionConfiguration* configuration_;
    bool connected_copy_ = false;
    std::uint16_t term_id_ = 0;
    VtfsSessionHandler* session_handler_;
    // The connect's handler, only while the connect runs: the receiver and
    // the dispatcher call it holding a use, and the connect lets it go
    // once no call is in it, so that nothing reaches a handler the caller
    // may have deleted after connect returned.
    std::mutex connection_handler_lock_;
    std::condition_variable connection_handler_idle_;
    VtfsConnectionHandler* connection_handler_ = nullptr;
    int connection_handler_uses_ = 0;
    bool ipc_started_ = false;
    bool begin_performed_ = false;
    bool close_performed_ = false;
    bool end_performed_ = false;
    bool connected_ = false;
    bool server_busy_ = false;
    bool authentication_failed_ = false;
    std::uint16_t reason_ = 0;
    bool handler_shut_down_ = false;
    bool handler_joined_ = false;
    bool shutdown_performed_ = false;
    pid_t pending_pid_ = -1;
    std::unique_ptr<platform::PipeStream> pending_stream_;
    std::shared_ptr<ZrpTerminalProxyClientStart> start_;
    pid_t spawned_pid_ = -1;

    // Guards stream_ against kill_link while teardown lets it go.
    std::mutex stream_lock_;

    mutable std::mutex end_lock_;
    bool end_reached_ = false;
    std::uint64_t next_listener_ = 0;
    std::map<std::uint64_t, std::function<void()>> end_listeners_;

    mutable std::mutex connect_lock_;
    std::condition_variable connect_signal_;
    std::uint64_t connect_progress_ = 0;
    bool final_connect_event_ = false;
};

}  // namespace zrptpc
