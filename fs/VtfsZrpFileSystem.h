// The server seen as a file system. Owns the terminal proxy client, runs one
// proxy operation per request to its end on the calling thread and turns
// every failed outcome into a VtfsFileSystemException with a user-readable
// text and the `disconnected` flag. It also learns, once per connection,
// whether the server lists like `ls` or like `dir`.
//
//   auto fs = fs::VtfsZrpFileSystem::create(proxy, u"VormelTessalyDownloader", u"Tessaly_Downloader",
//                                           &configuration, &session_handler);
//   fs->connect(&connection_handler);
//   fs->read_workdir();
//   std::vector<fs::VtfsZrpRemoteFile*> entries;  // the caller deletes them
//   std::int32_t links = 0;
//   fs->list_files_ex(fs->get_workdir(), entries, links, false, false, false);
//
// No lock: copy_from runs on one worker thread, everything else on another;
// the proxy client serialises the commands.
#pragma once

#include "fs/VtfsZrpOperationGuard.h"
#include "zrptpc/ZrpTerminalProxyClient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

class QObject;
class VtfsConnectionHandler;
class VtfsSessionHandler;
class VtfsTransferHandler;

namespace zrptpc {
class ZrpTerminalProxyClientListRaw;
class ZrpTerminalProxyClientStart;
}  // namespace zrptpc

namespace fs {

class VtfsZrpRemoteFile;
class VtfsZrpSessionConfiguration;
class VtfsZrpTransferOptions;

class VtfsZrpFileSystem {
public:
    static constexpr char16_t kUnixListOptions[] = u"-al --full-time --group-directories-first";
    static constexpr char16_t kWindowsListOptions[] = u"/-C";
    static constexpr char16_t kShowOwnerOption[] = u" /Q";
    static constexpr char16_t kHiddenOnlyOption[] = u" /AH";
    static constexpr char16_t kNullClientMessage[] = u"Illegal state (zrp terminal proxy object is null).";

    // Starts the proxy through the client; the client's exceptions pass through.
    static std::unique_ptr<VtfsZrpFileSystem> create(const std::u16string& proxy_path,
                                                     const std::u16string& application_name,
                                                     const std::u16string& product_tag,
                                                     VtfsZrpSessionConfiguration* configuration,
                                                     VtfsSessionHandler* session_handler);
    // The same, cancellable from another thread through `start`
    // (ZrpTerminalProxyClientStart): a cancel ends the pipe wait and kills
    // the started proxy; a failed creation leaves no proxy running.
    static std::unique_ptr<VtfsZrpFileSystem> create(const std::u16string& proxy_path,
                                                     const std::u16string& application_name,
                                                     const std::u16string& product_tag,
                                                     VtfsZrpSessionConfiguration* configuration,
                                                     VtfsSessionHandler* session_handler,
                                                     const std::shared_ptr<zrptpc::ZrpTerminalProxyClientStart>& start);
    static std::u16string get_banner(const std::u16string& proxy_path);

    // Wraps a client made elsewhere (a null client gives a facade whose every
    // call fails). The configuration's session identifier is kept out of the log.
    VtfsZrpFileSystem(std::unique_ptr<zrptpc::ZrpTerminalProxyClient> client,
                      const VtfsZrpSessionConfiguration* configuration);
    VtfsZrpFileSystem(const VtfsZrpFileSystem&) = delete;
    VtfsZrpFileSystem& operator=(const VtfsZrpFileSystem&) = delete;
    virtual ~VtfsZrpFileSystem();

    void connect(VtfsConnectionHandler* connection_handler);
    void close();
    void read_workdir();
    std::u16string get_workdir();
    // Appends heap entries to `files` (the caller owns them, also after a
    // failure); `link_count` receives the number of symbolic links.
    void list_files_ex(const std::u16string& path, std::vector<VtfsZrpRemoteFile*>& files, std::int32_t& link_count,
                       bool go_home_hint, bool show_hidden, bool show_owner);
    void copy_from(const std::list<std::u16string>& sources, const std::u16string& destination,
                   const VtfsZrpTransferOptions& options, VtfsTransferHandler* transfer_handler);
    void notify_speed_limit(std::int64_t limit, const std::u16string& limit_text);
    std::u16string get_cipher_name();
    std::u16string get_server_key_algorithm();
    std::u16string get_server_key_fingerprint();

    // Shuts the proxy client down and drops it, for a session whose proxy is
    // beyond use; every later call fails with kNullClientMessage.
    void discard_proxy_client();

    // -- Ending without blocking the caller --
    // Any thread, never blocks. The client is ending: its end listeners run
    // at once, so that a thread waiting for the user's answer to a
    // confirmation (the host key) is released; the running operations'
    // waits look again. Commands in flight go on until the proxy answers or
    // the link is cut (release_async's deadline).
    void request_close();
    // Any thread, never blocks: cuts the link to the proxy now (kills a
    // proxy this facade started with SIGKILL, shuts an in-process peer's
    // pipe). Every call waiting for the proxy then fails with a
    // disconnected exception, so that worker threads stuck on a proxy that
    // no longer answers (stopped, hung) leave the facade; the deadline of
    // a stop that does not end by itself. True when something was cut.
    bool cut_link();
    // See ZrpTerminalProxyClient::add_end_listener; 0 without a client.
    std::uint64_t add_end_listener(std::function<void()> listener);
    void remove_end_listener(std::uint64_t id);
    // Wakes the running operations' waits, so that a transfer looks at its
    // handler's stop request at once. Any thread.
    void wake_operations();
    // Releases `facade` on a thread of its own: request_close, then the
    // proxy client's normal close (terminal close, end exchange, threads
    // joined) and its deletion. When that has not finished within
    // `kill_after`, the link is cut (the proxy is killed with SIGKILL, an
    // in-process peer's pipe is shut), which ends every wait on it. A proxy
    // that this facade started has been reaped before `on_released` runs
    // (SIGKILL again after a further `kill_after` if it still lives).
    // `on_released` runs once, queued to `context`'s thread, after the
    // facade's threads have ended; not when `context` has gone first (the
    // release itself completes all the same). The caller makes sure no
    // other thread uses the facade any more (its queues have ended); the
    // configuration and handlers it was made with must live until
    // `on_released`.
    static void release_async(std::unique_ptr<VtfsZrpFileSystem> facade, QObject* context,
                              std::function<void()> on_released, std::chrono::milliseconds kill_after);
    // The proxy's process id when the facade's client started it, else -1.
    pid_t proxy_pid() const;

    bool win32_dir() const { return win32_dir_; }
    const std::u16string& list_cmd_options() const { return list_cmd_options_; }

private:
    // What one raw listing produced.
    struct ListingRun {
        bool started = false;
        std::uint8_t exit_code = 0;
        std::uint16_t reason = 0;
        bool remote_status_failed = false;  // the command's own exit status was not 0
        std::u16string last_error;
    };

    zrptpc::ZrpTerminalProxyClient& client();
    void detect_list_cmd_options();
    ListingRun run_listing(const std::u16string& remote_path, const std::u16string& options, bool hidden_mark,
                           bool count_links, bool skip_dot_files, std::vector<VtfsZrpRemoteFile*>& files,
                           std::int32_t& link_count,
                           VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientListRaw>& current);
    void judge_listing(const ListingRun& run, const std::u16string& path, bool go_home_hint) const;
    std::u16string to_remote_path(const std::u16string& path, bool force) const;
    std::u16string from_remote_path(const std::u16string& path, bool force) const;
    // The local destination: backslashes on Windows (to_remote_path with
    // force), the native separator elsewhere.
    std::u16string to_local_path(const std::u16string& path) const;

    std::unique_ptr<zrptpc::ZrpTerminalProxyClient> client_;
    bool win32_dir_ = false;
    std::u16string list_cmd_options_;
    std::u16string masked_secret_;
};

}  // namespace fs
