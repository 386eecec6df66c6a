/*
 * Creates the proxy client on a detached thread, wraps it in a facade and queues the outcome to
 * the context's thread. The worker and cancel() meet in control_, which the worker checks once
 * creation has returned or thrown. A cancel seen there overrides either result: facade and failure
 * are both dropped before the reply is posted.
 */
#include "fs/VtfsZrpFileSystemStart.h"

#include "fs/VtfsZrpQueuedReply.h"
#include "fs/base/VtfsFailure.h"
#include "platform/process.h"
#include "zrptpc/ZrpTerminalProxyClientStart.h"

#include <QtGlobal>
#include <chrono>
#include <thread>

namespace fs {

namespace {

constexpr auto kReapLimit = std::chrono::seconds(2);

}  // namespace

VtfsZrpFileSystemStart::VtfsZrpFileSystemStart() : control_(std::make_shared<zrptpc::ZrpTerminalProxyClientStart>()) {}

std::shared_ptr<VtfsZrpFileSystemStart> VtfsZrpFileSystemStart::begin(
    const std::u16string& proxy_path, const std::u16string& application_name, const std::u16string& product_tag,
    VtfsZrpSessionConfiguration* configuration, VtfsSessionHandler* session_handler, QObject* context, Done done)
{
    qDebug("vtfs::fs::zrp_fs::start ...");
    auto start = std::make_shared<VtfsZrpFileSystemStart>();
    std::shared_ptr<VtfsZrpQueuedReply> reply = VtfsZrpQueuedReply::make(context);
    // The captured start keeps the object and its control_ alive until the worker ends, even if
    // the caller drops its pointer.
    auto run = [start, reply, done = std::move(done), proxy_path, application_name, product_tag, configuration,
                session_handler]() {
        std::shared_ptr<VtfsZrpFileSystem> facade;
        std::optional<VtfsFileSystemException> failure;
        try {
            auto client = zrptpc::ZrpTerminalProxyClient::create(proxy_path, application_name, product_tag,
                                                                 configuration, session_handler, start->control_);
            facade = std::make_shared<VtfsZrpFileSystem>(std::move(client), configuration);
        } catch (const VtfsFileSystemException& e) {
            failure = e;
        } catch (const std::exception& e) {
            failure = VtfsFileSystemException(QString::fromUtf8(e.what()).toStdU16String(), false);
        }
        // Read once, so that the cleanup below and the flag handed to done agree.
        const bool cancelled = start->cancelled();
        if (cancelled && facade) {
            // Too late for the caller: the proxy was killed by the cancel.
            const pid_t pid = facade->proxy_pid();
            facade.reset();
            if (pid > 0)
                platform::wait_detached_reaped(pid, std::chrono::steady_clock::now() + kReapLimit);
        }
        if (cancelled) {
            // Covers a create that threw after the proxy had started, when no facade could supply
            // the pid.
            const pid_t pid = start->control_->pid();
            if (pid > 0)
                platform::wait_detached_reaped(pid, std::chrono::steady_clock::now() + kReapLimit);
            failure.reset();
        }
        qDebug("vtfs::fs::zrp_fs::start done (created=%d, cancelled=%d).", facade ? 1 : 0, cancelled ? 1 : 0);
        const bool delivered = reply->post([done, facade, failure, cancelled] { done(facade, failure, cancelled); });
        // Set after the post, so a true finished() means the reply has already been queued or
        // dropped.
        start->finished_.store(true);
        Q_UNUSED(delivered);
    };
    try {
        std::thread(run).detach();
    } catch (const std::system_error&) {
        // Without a thread the work runs here and blocks the caller, but done is still queued, not
        // called directly.
        qInfo("vtfs::fs::zrp_fs::start skipped [no_thread].");
        run();
    }
    return start;
}

void VtfsZrpFileSystemStart::cancel()
{
    control_->cancel();
}

bool VtfsZrpFileSystemStart::cancelled() const
{
    return control_->cancelled();
}

}  // namespace fs
