// Creates a facade (proxy start, pipe wait, begin exchange, terminal) on a
// thread of its own, so that the caller's thread never waits for the proxy,
// and lets the caller call it off at any moment.
//
//   start_ = fs::VtfsZrpFileSystemStart::begin(proxy, u"VormelTessalyDownloader", u"Tessaly_Downloader",
//                                             &configuration, &session_handler, this,
//                                             [this](auto facade, auto failure, bool cancelled) { ... });
//   start_->cancel();  // e.g. on Cancel: the proxy is killed, done follows soon with cancelled true
#pragma once

#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsFileSystemException.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;
class VtfsSessionHandler;

namespace zrptpc {
class ZrpTerminalProxyClientStart;
}

namespace fs {

class VtfsZrpSessionConfiguration;

class VtfsZrpFileSystemStart {
public:
    // Called once on the context's thread: with the facade on success; with
    // no facade and the exception create threw on failure; with no facade,
    // no failure and `cancelled` true after cancel (a facade finished at
    // that very moment is released, its proxy killed and reaped, before).
    using Done = std::function<void(std::shared_ptr<VtfsZrpFileSystem> facade,
                                    std::optional<VtfsFileSystemException> failure, bool cancelled)>;

    // On `context`'s thread. Runs VtfsZrpFileSystem::create with these
    // values on a new thread. The configuration and the session handler
    // must live until `done` has run (or `context` has been destroyed and
    // the start has ended: finished() turns true).
    static std::shared_ptr<VtfsZrpFileSystemStart> begin(const std::u16string& proxy_path,
                                                         const std::u16string& application_name,
                                                         const std::u16string& product_tag,
                                                         VtfsZrpSessionConfiguration* configuration,
                                                         VtfsSessionHandler* session_handler, QObject* context,
                                                         Done done);

    // Any thread, never blocks, idempotent: the pipe wait ends at once and a
    // started proxy is killed (SIGKILL), which ends the begin exchange and
    // the terminal creation too; no proxy of this start is left running.
    void cancel();
    bool cancelled() const;
    // The start's thread has ended (whether or not `done` was delivered).
    bool finished() const { return finished_.load(); }

    VtfsZrpFileSystemStart();

private:
    std::shared_ptr<zrptpc::ZrpTerminalProxyClientStart> control_;
    std::atomic<bool> finished_{false};
};

}  // namespace fs
