/*
 * Runs each request against the remote server as one proxy operation, from start to judged result,
 * on the calling thread. The requests share a pattern: create the operation through the client,
 * start it, drain its lines or events, shut it down, query exit code and reason, then either
 * return or raise. connect must come first, because its probe sets win32_dir_ and the list options
 * on which later path conversion and listings depend. The client pointer is the other shared
 * state: working calls throw once it is gone, while the ending calls quietly do nothing.
 * release_async takes the whole facade apart on other threads, with a deadline after which the
 * proxy is killed.
 */
#include "fs/VtfsZrpFileSystem.h"

#include "fs/VtfsLogMask.h"
#include "fs/VtfsZrpOperationGuard.h"
#include "fs/VtfsZrpQueuedReply.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "fs/base/VtfsFailure.h"
#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsReasonCode.h"
#include "fs/base/VtfsTransferHandler.h"
#include "fs/base/VtfsUtility.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "zrptpc/ZrpTerminalProxyClient.h"
#include "zrptpc/ZrpTerminalProxyClientListRaw.h"
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"

#include <QString>
#include <QtGlobal>
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fs {
namespace {

using zrptpc::ZrpTerminalProxyClient;
using zrptpc::ZrpTerminalProxyClientOperation;

// After the proxy says a transfer no longer works, its end event is already on
// the way; a transfer that never reports one must not keep the worker forever.
constexpr auto kTransferEndGrace = std::chrono::seconds(5);
// The operations answer is_working from a 16 ms cache: asking sooner is
// pointless.
constexpr auto kWorkingQueryGap = std::chrono::milliseconds(16);

// Takes fixed words only. The line does not go through VtfsLogMask::mask, so a path, listing line
// or exception text must not be passed here.
void logDebug(const char* line)
{
    qDebug("vtfs::fs::zrp_fs::%s", line);
}

// Logs numbers only, so no masking is needed; the reason is padded to four hex digits, for example
// 2 as 0002.
void logOutcome(const char* function, std::uint8_t exit_code, std::uint16_t reason)
{
    qDebug("vtfs::fs::zrp_fs::%s op_done (exit=%u, reason=%04X).", function, unsigned(exit_code), unsigned(reason));
}

// A failure that is reported as a connection problem instead of the
// operation's own context.
bool isGenericOutcome(bool started, std::uint16_t reason)
{
    // An operation that never started and gives no reason has nothing specific to tell, so it
    // counts as a connection problem. One that did start and has no reason is not generic: its
    // caller's own context text is used.
    return isConnectionClassReason(reason) || (!started && reason == reason::none);
}

// Callers use the result at once without a null test, so every create_..._op call goes through
// here.
template <typename Operation>
Operation* required(Operation* operation)
{
    // The client reports an operation it could not allocate as none.
    if (!operation)
        raiseGenericFailure(kGenericConnectionContext, 0, reason::none);
    return operation;
}

// The whole text must match: "LS" equals "ls", but "ls -l" or a word with a trailing blank does
// not.
bool equalsIgnoringCase(const std::u16string& text, const char* word)
{
    return QString::fromStdU16String(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

}  // namespace

// The configuration goes to the client and also to the facade, which reads the session identifier
// from it for log masking. An exception from the client leaves before the done line, so a log
// without that line means that the creation failed.
std::unique_ptr<VtfsZrpFileSystem> VtfsZrpFileSystem::create(const std::u16string& proxy_path,
                                                              const std::u16string& application_name,
                                                              const std::u16string& product_tag,
                                                              VtfsZrpSessionConfiguration* configuration,
                                                              VtfsSessionHandler* session_handler)
{
    logDebug("create ...");
    auto client = ZrpTerminalProxyClient::create(proxy_path, application_name, product_tag, configuration,
                                                 session_handler);
    auto facade = std::make_unique<VtfsZrpFileSystem>(std::move(client), configuration);
    logDebug("create done.");
    return facade;
}

std::unique_ptr<VtfsZrpFileSystem> VtfsZrpFileSystem::create(
    const std::u16string& proxy_path, const std::u16string& application_name, const std::u16string& product_tag,
    VtfsZrpSessionConfiguration* configuration, VtfsSessionHandler* session_handler,
    const std::shared_ptr<zrptpc::ZrpTerminalProxyClientStart>& start)
{
    logDebug("create ...");
    auto client = ZrpTerminalProxyClient::create(proxy_path, application_name, product_tag, configuration,
                                                 session_handler, start);
    auto facade = std::make_unique<VtfsZrpFileSystem>(std::move(client), configuration);
    logDebug("create done.");
    return facade;
}

std::u16string VtfsZrpFileSystem::get_banner(const std::u16string& proxy_path)
{
    logDebug("get_banner ...");
    std::u16string banner = ZrpTerminalProxyClient::get_banner(proxy_path);
    logDebug("get_banner done.");
    return banner;
}

VtfsZrpFileSystem::VtfsZrpFileSystem(std::unique_ptr<ZrpTerminalProxyClient> client,
                                     const VtfsZrpSessionConfiguration* configuration)
    : client_(std::move(client))
{
    if (configuration) {
        // A copy is kept because the destructor must unregister exactly the text registered here,
        // and the facade holds no pointer to the configuration.
        masked_secret_ = configuration->session_id();
        VtfsLogMask::add_secret(masked_secret_);
    }
}

VtfsZrpFileSystem::~VtfsZrpFileSystem()
{
    // The client goes first, while the secret is still registered, so that whatever is logged
    // during its teardown is still masked.
    client_.reset();
    if (!masked_secret_.empty())
        VtfsLogMask::remove_secret(masked_secret_);
}

// The gate for all calls that need a live client: after discard_proxy_client, or with a null
// client from the start, they end in this exception instead of a null access. The ending calls
// below test client_ themselves, since having no client is a normal case for them.
ZrpTerminalProxyClient& VtfsZrpFileSystem::client()
{
    if (!client_)
        throw VtfsFileSystemException(kNullClientMessage, false);
    return *client_;
}

void VtfsZrpFileSystem::discard_proxy_client()
{
    logDebug("discard_proxy_client ...");
    client_.reset();
    logDebug("discard_proxy_client done.");
}

// ---- ending without blocking ------------------------------------------------------

void VtfsZrpFileSystem::request_close()
{
    logDebug("request_close ...");
    if (client_)
        client_->request_end();
    logDebug("request_close done.");
}

bool VtfsZrpFileSystem::cut_link()
{
    logDebug("cut_link ...");
    // Without a client the && stops early and the answer is false: nothing was cut.
    const bool cut = client_ && client_->kill_link();
    qDebug("vtfs::fs::zrp_fs::cut_link done (%d).", cut ? 1 : 0);
    return cut;
}

std::uint64_t VtfsZrpFileSystem::add_end_listener(std::function<void()> listener)
{
    return client_ ? client_->add_end_listener(std::move(listener)) : 0;
}

void VtfsZrpFileSystem::remove_end_listener(std::uint64_t id)
{
    // 0 is what add_end_listener returns without a client, so a caller may hand back its stored id
    // without testing it.
    if (client_ && id != 0)
        client_->remove_end_listener(id);
}

void VtfsZrpFileSystem::wake_operations()
{
    if (client_)
        client_->wake_operations();
}

pid_t VtfsZrpFileSystem::proxy_pid() const
{
    return client_ ? client_->spawned_pid() : -1;
}

namespace {

// What the closing thread and its watchdog share.
struct Release {
    // Guards both flags. The watchdog keeps it locked while it cuts the link, so the closing
    // thread cannot move on to deleting the client in the middle of that call.
    std::mutex lock;
    std::condition_variable changed;
    bool deleting = false;  // the client may be gone: only the pid is safe now
    bool closed = false;
};

// Waits for `pid`'s reaping; kills it once more when it outlives `limit`.
void reap(pid_t pid, std::chrono::milliseconds limit)
{
    // -1 means that no process was started by this facade's client, or that there is no client;
    // there is nothing to wait for.
    if (pid <= 0)
        return;
    if (platform::wait_detached_reaped(pid, std::chrono::steady_clock::now() + limit))
        return;
    qDebug("vtfs::fs::zrp_fs::release_async proxy_killed (pid %d, not_ended).", static_cast<int>(pid));
    platform::kill_detached(pid);
    // This wait is bounded too, so the function takes at most about twice the limit: with 3 s, up
    // to 3 s before the kill and up to 3 s after it.
    platform::wait_detached_reaped(pid, std::chrono::steady_clock::now() + limit);
}

}  // namespace

void VtfsZrpFileSystem::release_async(std::unique_ptr<VtfsZrpFileSystem> facade, QObject* context,
                                      std::function<void()> on_released, std::chrono::milliseconds kill_after)
{
    logDebug("release_async ...");
    std::shared_ptr<VtfsZrpQueuedReply> reply = VtfsZrpQueuedReply::make(context);
    // The pid and the raw client pointer are taken now, because the facade is moved into `shared`
    // below and may be deleted on another thread later. The pid stays usable after that; the
    // pointer only while `deleting` is false.
    const pid_t pid = facade ? facade->proxy_pid() : -1;
    zrptpc::ZrpTerminalProxyClient* client = facade ? facade->client_.get() : nullptr;
    // Done on the caller's thread, before any thread is started, so that threads waiting in an end
    // listener's care are released without delay.
    if (facade)
        facade->request_close();
    auto state = std::make_shared<Release>();
    auto finish = [reply, on_released = std::move(on_released)]() mutable {
        logDebug("release_async done.");
        if (on_released)
            reply->post(std::move(on_released));
    };
    // Runs the blocking part in three steps: close the client while the watchdog may still cut its
    // link, announce the deletion under the lock, then delete. Setting `deleting` after the reset
    // would let the watchdog call into a destroyed client.
    auto close = [state](std::unique_ptr<VtfsZrpFileSystem> closing) {
        if (closing && closing->client_)
            closing->client_->close();
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->deleting = true;
        }
        closing.reset();
        {
            std::lock_guard<std::mutex> guard(state->lock);
            state->closed = true;
        }
        state->changed.notify_all();
    };
    // The unique_ptr sits in a shared_ptr because `watch` is copied into its thread and must stay
    // copyable. It also keeps the facade reachable for the fallbacks when a thread cannot be
    // started.
    auto shared = std::make_shared<std::unique_ptr<VtfsZrpFileSystem>>(std::move(facade));
    // The watchdog: it starts the closing thread, waits up to `kill_after` for it, cuts the link
    // if needed, then joins, reaps and reports. With 3 s and a hung proxy, the kill comes after 3
    // s and the join returns once close() has noticed the broken link.
    auto watch = [shared, close, state, client, pid, kill_after, finish]() mutable {
        std::thread closer;
        try {
            // If the thread cannot be created, the facade has not been moved out of `shared` yet,
            // so the handler below can still close it.
            closer = std::thread([shared, close] { close(std::move(*shared)); });
        } catch (const std::system_error&) {
            // No thread to spare: the link goes first, so that the close
            // here does not wait for the proxy.
            if (pid > 0)
                platform::kill_detached(pid);
            else if (client)
                client->kill_link();
            close(std::move(*shared));
        }
        {
            std::unique_lock<std::mutex> guard(state->lock);
            // The predicate is tested before waiting, so a close that has already finished, as in
            // the no-thread path above, passes straight through.
            if (!state->changed.wait_for(guard, kill_after, [&] { return state->closed; })) {
                qDebug("vtfs::fs::zrp_fs::release_async kill_link (deadline).");
                if (pid > 0)
                    platform::kill_detached(pid);
                else if (!state->deleting && client)
                    client->kill_link();
            }
        }
        if (closer.joinable())
            closer.join();
        // Comes after the join, because an orderly close gives the proxy its chance to end by
        // itself; reap kills only one that is still there after the wait.
        reap(pid, kill_after);
        // Must stay last: on_released tells the caller that the configuration and handlers may go,
        // which holds only after the closing thread has been joined.
        finish();
    };
    try {
        std::thread(watch).detach();
    } catch (const std::system_error&) {
        qInfo("vtfs::fs::zrp_fs::release_async skipped [no_thread].");
        // `watch` was copied, not moved, into the failed thread, so it is still complete. The
        // release now runs on the caller's thread, which waits for it.
        watch();
    }
}

// ---- connect and close -------------------------------------------------------

void VtfsZrpFileSystem::connect(VtfsConnectionHandler* connection_handler)
{
    logDebug("connect ...");
    ZrpTerminalProxyClient& proxy = client();
    // A false return is an outcome without an exception. The probe is skipped, and win32_dir_ and
    // the list options keep their former values.
    if (!proxy.connect(connection_handler)) {
        logDebug("connect skipped [not_connected].");
        return;
    }
    // Has to precede any listing or path conversion: until it has run, win32_dir_ is false and the
    // option text is empty.
    detect_list_cmd_options();
    logDebug("connect done.");
}

void VtfsZrpFileSystem::detect_list_cmd_options()
{
    logDebug("detect_list_cmd_options ...");
    try {
        VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientListRaw> operation;
        // Empty path and options with the last argument true make this the probe; run_listing
        // passes false there. The answer expected is a single word, "ls" or "dir".
        operation.reset(required(client().create_listraw_op(std::u16string(), std::u16string(), true)));
        const bool started = operation->start();
        std::u16string reply;
        std::u16string extra;
        if (started) {
            auto read_one = [&](bool& none_waiting) {
                // Reads go to `reply` until it holds text, then to `extra`. Leading empty lines
                // are thereby skipped, and anything after the answer word ends up where the check
                // below finds it.
                std::u16string& target = reply.empty() ? reply : extra;
                return operation->read_line(target, none_waiting);
            };
            // Lines arrive as events; the proxy is asked whether it still
            // works only when none came (the end code ends the reading).
            for (;;) {
                operation->check_errors();
                bool none_waiting = false;
                if (!read_one(none_waiting))
                    break;
                if (none_waiting && !operation->is_working())
                    break;
            }
            operation->shutdown(false);
            // The proxy may finish before the first poll; once it has answered
            // the shutdown, every line it sent is queued here, so read them.
            for (bool none_waiting = false; read_one(none_waiting) && !none_waiting;) {
            }
        }
        std::uint8_t exit_code = 0;
        std::uint16_t reason = 0;
        operation->query_result(exit_code, reason);
        logOutcome("detect_list_cmd_options", exit_code, reason);

        const bool is_ls = equalsIgnoringCase(reply, "ls");
        const bool is_dir = equalsIgnoringCase(reply, "dir");
        // A clean exit code is not enough: the answer must be exactly one known word. Otherwise a
        // server that prints a greeting or an error text would be taken for one of the two kinds
        // and its listings misread.
        const bool failed = !started || exit_code != 0 ||
                            (operation->exit_status_reported() && operation->exit_status() != 0) ||
                            !extra.empty() || (!is_ls && !is_dir);
        if (failed) {
            if (isGenericOutcome(started, reason))
                raiseGenericFailure(kGenericConnectionContext, exit_code, reason);
            // The probe has no context text of its own, so a reason without a
            // text (0 among them) would leave the user an empty message.
            const std::uint16_t shown = reasonText(reason).isEmpty() ? reason::unclassified_error : reason;
            raiseSpecificFailure(std::u16string(), exit_code, shown, std::u16string(), false);
        }
        operation.release();
        // Written only after all checks have passed, so a failed probe leaves the former settings
        // untouched.
        win32_dir_ = is_dir;
        // On `dir` servers /-C drops the thousands separators, so sizes arrive as plain digits.
        list_cmd_options_ = is_dir ? kWindowsListOptions : kUnixListOptions;
        qDebug("vtfs::fs::zrp_fs::detect_list_cmd_options done (win32_dir=%d).", win32_dir_ ? 1 : 0);
    } catch (...) {
        // The failure path logs a bare done line; a successful probe is recognised by the
        // win32_dir value in its line.
        logDebug("detect_list_cmd_options done.");
        throw;
    }
}

// The client is closed but not dropped, so later calls still reach it rather than failing with
// kNullClientMessage; discard_proxy_client does the dropping.
void VtfsZrpFileSystem::close()
{
    logDebug("close ...");
    client().close();
    logDebug("close done.");
}

// ---- working directory -----------------------------------------------------------

void VtfsZrpFileSystem::read_workdir()
{
    logDebug("read_workdir ...");
    // Outside the try: on a failure the done line comes before the release.
    VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientPrintWorkingDirectory> operation;
    try {
        operation.reset(required(client().create_pwd_op()));
        const bool started = operation->start();
        if (started) {
            // The path has arrived when start returns (it waits for it), so
            // the proxy ends the operation at once: normally the first
            // answer is already "not working".
            while (operation->is_working()) {
                operation->check_errors();
                operation->wait_for_wake(kWorkingQueryGap);
            }
            operation->shutdown(false);
        }
        std::uint8_t exit_code = 0;
        std::uint16_t reason = 0;
        operation->query_result(exit_code, reason);
        logOutcome("read_workdir", exit_code, reason);
        // Both conditions are needed: an operation that never started has delivered no path,
        // whatever its exit code says.
        if (exit_code == 0 && started) {
            client().set_working_directory(operation->result_path());
            operation.release();
            logDebug("read_workdir done.");
            return;
        }
        // Started with a reason outside the connection class gives the working directory message.
        // Not started with reason 0 says nothing about the directory and falls to the generic
        // failure below.
        if ((started || reason != 0) && !isConnectionClassReason(reason))
            raiseSpecificFailure(VtfsUtility::workdirFailedMessage(), exit_code, reason, std::u16string(), false);
        raiseGenericFailure(kGenericConnectionContext, exit_code, reason);
    } catch (...) {
        logDebug("read_workdir done.");
        throw;
    }
}

std::u16string VtfsZrpFileSystem::get_workdir()
{
    logDebug("get_workdir ...");
    // Gives callers forward slashes on a `dir` server: C:\data\in becomes C:/data/in. On an `ls`
    // server the path stays as it is, since a backslash there may be part of a name.
    std::u16string path = from_remote_path(client().get_working_directory(), false);
    logDebug("get_workdir done.");
    return path;
}

// ---- listing ---------------------------------------------------------------------

VtfsZrpFileSystem::ListingRun VtfsZrpFileSystem::run_listing(const std::u16string& remote_path,
                                                             const std::u16string& options, bool hidden_mark,
                                                             bool count_links, bool skip_dot_files,
                                                             std::vector<VtfsZrpRemoteFile*>& files,
                                                             std::int32_t& link_count,
                                                             VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientListRaw>& current)
{
    ListingRun run;
    // The guard belongs to list_files_ex, so the operation outlives this method and, on an
    // exception, is released only after the aborted line is logged.
    current.reset(required(client().create_listraw_op(remote_path, options, false)));
    zrptpc::ZrpTerminalProxyClientListRaw* operation = current.get();
    run.started = operation->start();
    bool shut_down = false;
    if (run.started) {
        std::int32_t owner_state = 0;  // carried across the lines of this listing
        std::u16string line;
        for (;;) {
            line.clear();
            bool none_waiting = false;
            const bool more = operation->read_line(line, none_waiting);
            // Checked before the line is used, so that an error of the operation ends the listing
            // with an exception instead of passing as a normal end.
            operation->check_errors();
            if (!more)
                break;
            if (none_waiting) {
                if (operation->is_working())
                    continue;
                if (shut_down)
                    break;  // everything sent before the shutdown answer has been read
                // No line is waiting and the proxy has stopped working, but lines may still be on
                // the way. The shutdown is sent once, and after a clean result the loop goes on
                // reading until the queue is empty a second time. Stopping here could cut off the
                // end of a listing.
                operation->shutdown(false);
                shut_down = true;
                operation->query_result(run.exit_code, run.reason);
                if (run.exit_code != 0 || run.reason != 0)
                    break;
                continue;
            }
            if (line.empty() || VtfsZrpRemoteFile::is_head(line, win32_dir_))
                continue;
            // The unique_ptr frees entries that are dropped below, whether unreadable or hidden;
            // only push_back hands one over to the caller.
            auto entry = std::make_unique<VtfsZrpRemoteFile>();
            entry->parse(line, win32_dir_, hidden_mark, false, QString(), owner_state);
            // An unreadable line does not stop the reading, and only the latest error text is
            // kept. list_files_ex later counts a non-empty last_error as a failure, although the
            // entries read so far stay in `files`.
            if (entry->has_error()) {
                run.last_error = entry->error_text().toStdU16String();
                continue;
            }
            if (skip_dot_files && VtfsUtility::isHiddenName(entry->name()))
                continue;
            // Placed after the dot file filter, so links that are not shown are not counted.
            if (count_links && entry->is_link())
                ++link_count;
            files.push_back(entry.release());
        }
    }
    // Covers the ways out of the loop that skipped the shutdown, such as read_line reporting the
    // end.
    if (!shut_down)
        operation->shutdown(false);
    // Asks again only while no failure is known, so that a bad result found in the loop is not
    // overwritten.
    if (run.exit_code == 0 && run.reason == reason::none)
        operation->query_result(run.exit_code, run.reason);
    logOutcome("list_files_ex", run.exit_code, run.reason);
    // Kept apart from exit_code because the proxy can finish well while the remote command itself
    // reports a non-zero status.
    run.remote_status_failed = operation->exit_status_reported() && operation->exit_status() != 0;
    return run;
}

// Called only for a run already found to have failed; it turns that run into an exception.
// Connection problems come first, since a message about the folder would mislead there.
void VtfsZrpFileSystem::judge_listing(const ListingRun& run, const std::u16string& path, bool go_home_hint) const
{
    if (isGenericOutcome(run.started, run.reason))
        raiseGenericFailure(kGenericConnectionContext, run.exit_code, run.reason);
    std::u16string context = VtfsUtility::listFailedMessage(to_remote_path(path, false), true);
    if (!run.last_error.empty()) {
        context += u"\n\n";
        context += run.last_error;
    }
    const std::u16string detail = go_home_hint ? VtfsUtility::goHomeHint() : std::u16string();
    const bool brief = win32_dir_ && run.reason == reason::file_not_found;
    raiseSpecificFailure(context, run.exit_code, run.reason, detail, brief);
}

void VtfsZrpFileSystem::list_files_ex(const std::u16string& path, std::vector<VtfsZrpRemoteFile*>& files,
                                      std::int32_t& link_count, bool go_home_hint, bool show_hidden,
                                      bool show_owner)
{
    logDebug("list_files_ex ...");
    // Outside the try: on a failure the aborted line comes before the release.
    VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientListRaw> operation;
    try {
        // Called only for its exception: a missing client is reported before `files` or
        // `link_count` is touched.
        client();
        const std::u16string remote_path = to_remote_path(path, false);
        // False only for a `dir` server with hidden files wanted. Plain `dir` omits hidden entries
        // and fails on a folder that holds nothing else, so the first run proves nothing there and
        // the decision waits for the second.
        const bool check_phase_one = !(win32_dir_ && show_hidden);
        // The `ls` options include -a, so dot files always arrive and have to be filtered here
        // when they are not wanted.
        const bool skip_dot_files = !win32_dir_ && !show_hidden;
        std::u16string options = list_cmd_options_;
        // With owner and hidden files both wanted, the first run uses "/-C /Q" and the second "/-C
        // /Q /AH".
        if (win32_dir_ && show_owner)
            options += kShowOwnerOption;
        link_count = 0;

        auto failed = [](const ListingRun& run) {
            return !run.started || run.exit_code != 0 || run.remote_status_failed || !run.last_error.empty();
        };

        const ListingRun first =
            run_listing(remote_path, options, false, true, skip_dot_files, files, link_count, operation);
        if (check_phase_one && failed(first))
            judge_listing(first, path, go_home_hint);
        operation.release();

        if (!check_phase_one) {
            std::int32_t unused_links = 0;
            // Lists only the hidden entries and appends them to those of the first run, marking
            // them hidden. Links are not counted here, so link_count covers the first run alone.
            const ListingRun second = run_listing(remote_path, options + kHiddenOnlyOption, true, false,
                                                  skip_dot_files, files, unused_links, operation);
            // `dir /AH` also fails when a folder merely has no hidden entries, so its failure
            // counts only if neither run produced an entry. This relies on the caller passing an
            // empty vector.
            if (files.empty() && failed(second))
                judge_listing(second, path, go_home_hint);
            operation.release();
        }
        logDebug("list_files_ex done.");
    } catch (...) {
        logDebug("list_files_ex aborted.");
        throw;
    }
}

// ---- transfer ------------------------------------------------------------------------

void VtfsZrpFileSystem::copy_from(const std::list<std::u16string>& sources, const std::u16string& destination,
                                  const VtfsZrpTransferOptions& options, VtfsTransferHandler* transfer_handler)
{
    logDebug("copy_from ...");
    auto tell = [transfer_handler](void (VtfsTransferHandler::*notification)()) {
        if (transfer_handler)
            (transfer_handler->*notification)();
    };
    try {
        VtfsZrpOperationGuard<zrptpc::ZrpTerminalProxyClientTransfer> operation;
        // Inside the try, so that a missing client also reaches the transfer handler as a failure
        // before the exception goes on.
        ZrpTerminalProxyClient& proxy = client();
        const std::u16string local = to_local_path(destination);
        std::list<std::u16string> remote_sources;
        for (const std::u16string& source : sources)
            remote_sources.push_back(to_remote_path(source, false));
        bool completed = false;
        bool failed = false;
        bool aborted = false;

        operation.reset(required(proxy.create_cp2local_op(remote_sources, local, options, transfer_handler, win32_dir_)));
        const bool started = operation->start();
        if (started) {
            std::chrono::steady_clock::time_point stopped_working{};
            for (;;) {
                // The events tell how the transfer goes; the proxy is asked
                // whether it still works only once an end is known, or after
                // a silent step (a transfer that stops without an end event).
                const bool ending = completed || failed || aborted;
                // While events keep coming and no end is known, the loop only pumps and leaves the
                // proxy unasked.
                if (!ending && !operation->last_step_silent()) {
                    operation->pump_evt(completed, failed, aborted);
                    continue;
                }
                const bool working = operation->is_working();
                if (!working && ending)
                    break;
                if (!working) {
                    const auto now = std::chrono::steady_clock::now();
                    // The default time_point stands for "not yet seen stopped". The grace period
                    // runs from the first such sight: if no end event has come more than 5 s
                    // later, the transfer is counted as failed.
                    if (stopped_working == std::chrono::steady_clock::time_point{})
                        stopped_working = now;
                    else if (now - stopped_working > kTransferEndGrace) {
                        logDebug("copy_from skipped [no_end_event].");
                        failed = true;
                        break;
                    }
                }
                // Needed in both remaining cases: an end is known but the proxy still works, or it
                // has stopped and its end event is still to be collected.
                operation->pump_evt(completed, failed, aborted);
            }
            operation->shutdown(false);
        }
        std::uint8_t exit_code = 0;
        std::uint16_t reason = 0;
        operation->query_result(exit_code, reason);
        qDebug("vtfs::fs::zrp_fs::copy_from op_done (exit=%u, reason=%04X, completed=%d, failed=%d, aborted=%d).",
               unsigned(exit_code), unsigned(reason), completed ? 1 : 0, failed ? 1 : 0, aborted ? 1 : 0);
        // A transfer that started and ended with an ordinary error is not thrown: its outcome
        // reaches the handler through the flags below. Only connection problems and transfers that
        // never started become exceptions here.
        if (exit_code != 0 || !started) {
            if (isGenericOutcome(started, reason))
                raiseGenericFailure(kGenericConnectionContext, exit_code, reason);
            if (!started)
                raiseSpecificFailure(VtfsUtility::copyFailedMessage(local), exit_code, reason, std::u16string(), false);
        }
        // Released before the handler is told, so the operation is finished with by the time the
        // handler reacts.
        operation.release();
        // At most one notification is sent, and the order decides when several flags are set: a
        // transfer both aborted and failed is reported as aborted.
        if (aborted)
            tell(&VtfsTransferHandler::aborted);
        else if (failed)
            tell(&VtfsTransferHandler::failed);
        else if (completed)
            tell(&VtfsTransferHandler::completed);
        logDebug("copy_from done.");
    } catch (const VtfsFileSystemException& e) {
        // The handler is told and the exception still goes on, so the caller must not report the
        // same failure to the handler again.
        tell(e.disconnected() ? &VtfsTransferHandler::disconnected : &VtfsTransferHandler::failed);
        qDebug("vtfs::fs::zrp_fs::copy_from aborted [fs_except, disconnected=%d].", e.disconnected() ? 1 : 0);
        throw;
    } catch (...) {
        tell(&VtfsTransferHandler::failed);
        logDebug("copy_from aborted [except].");
        throw;
    }
}

// ---- speed limit and session details ---------------------------------------------------------

void VtfsZrpFileSystem::notify_speed_limit(std::int64_t limit, const std::u16string& limit_text)
{
    logDebug("notify_speed_limit ...");
    // Negative limits are raised to 0 before the cast; otherwise -1 would turn into
    // 18446744073709551615.
    client().set_speed_limit(static_cast<std::uint64_t>(std::max<std::int64_t>(limit, 0)), limit_text);
    logDebug("notify_speed_limit done.");
}

std::u16string VtfsZrpFileSystem::get_cipher_name()
{
    logDebug("get_cipher_name ...");
    std::u16string value = client().get_cipher_name();
    logDebug("get_cipher_name done.");
    return value;
}

std::u16string VtfsZrpFileSystem::get_server_key_algorithm()
{
    logDebug("get_server_key_algorithm ...");
    std::u16string value = client().get_server_key_algorithm();
    logDebug("get_server_key_algorithm done.");
    return value;
}

std::u16string VtfsZrpFileSystem::get_server_key_fingerprint()
{
    logDebug("get_server_key_fingerprint ...");
    std::u16string value = client().get_server_key_fingerprint();
    logDebug("get_server_key_fingerprint done.");
    return value;
}

// ---- paths -----------------------------------------------------------------------------

std::u16string VtfsZrpFileSystem::to_remote_path(const std::u16string& path, bool force) const
{
    // Conversion is asked for only on a `dir` server or when forced; elsewhere a backslash is an
    // ordinary character of a name.
    return VtfsUtility::toBackslashesWide(path, win32_dir_ || force);
}

std::u16string VtfsZrpFileSystem::to_local_path(const std::u16string& path) const
{
#ifdef _WIN32
    // Forced, because the local side needs backslashes here even when the server lists like `ls`.
    return to_remote_path(path, true);
#else
    // Local paths keep the platform's own separator.
    return path;
#endif
}

std::u16string VtfsZrpFileSystem::from_remote_path(const std::u16string& path, bool force) const
{
    std::u16string copy = path;
    if (win32_dir_ || force)
        std::replace(copy.begin(), copy.end(), u'\\', u'/');
    return copy;
}

}  // namespace fs
