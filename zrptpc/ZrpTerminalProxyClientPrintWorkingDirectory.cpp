/*
 * Creates the working-directory operation on the proxy, then blocks the starting thread until the
 * receiver thread hands over the path. notify_data() stores the path and wake() counts wakes; both
 * change state under lock_ and signal the one condition variable that start() and wait_for_wake()
 * sleep on. Until a text message has come in, result_path() yields an empty string.
 */
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"

#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/events.h"

#include <chrono>
#include <new>

namespace zrptpc {

ZrpTerminalProxyClientPrintWorkingDirectory::~ZrpTerminalProxyClientPrintWorkingDirectory() = default;

ZrpTerminalProxyClientPrintWorkingDirectory* ZrpTerminalProxyClientPrintWorkingDirectory::create_obj(
    ZrpTerminalProxyClientHandler* handler, const fs::VtfsZrpSessionConfiguration* configuration,
    std::uint16_t term_id)
{
    auto* op = new (std::nothrow) ZrpTerminalProxyClientPrintWorkingDirectory(handler, configuration, term_id);
    if (op == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating a working directory operation was failed."));
    try {
        std::unique_ptr<Message> request = Message::create_request(zrptpipc::cmd::operation::create::pwd);
        if (!request)
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request of operation to create pwd was failed."));
        op->setup(request.get(), false, false, false, std::u16string(), false);
        request->set_bool("PW1", true);
        request->set_bool("PW2", false);
        op->create_on_proxy(std::move(request));
    } catch (...) {
        // The caller gets no pointer when this throws, so the object is destroyed here before the
        // exception travels on.
        delete op;
        throw;
    }
    return op;
}

bool ZrpTerminalProxyClientPrintWorkingDirectory::start()
{
    if (!ZrpTerminalProxyClientOperation::start())
        return false;
    // This is the class's own lock_, which hides the private mutex of the same name in the base.
    std::unique_lock lock(lock_);
    for (;;) {
        if (path_received_)
            return true;
        lock.unlock();
        check_errors();  // throws when a thread of the handler has ended
        lock.lock();
        // The lock was open during check_errors(), so the path may have arrived in between; its
        // signal is already spent and must not be waited for.
        if (path_received_)
            return true;
        // The path's arrival and the end of a handler thread both signal.
        const std::uint64_t seen = wakes_;
        signal_.wait(lock, [&] { return path_received_ || wakes_ != seen; });
    }
}

std::u16string ZrpTerminalProxyClientPrintWorkingDirectory::result_path()
{
    std::lock_guard lock(lock_);
    return result_path_;
}

// The path's arrival signals too, but leaves wakes_ unchanged, so the predicate sends the thread
// back to sleep for the rest of the limit. The caller is not told whether a wake or the timeout
// ended the wait.
void ZrpTerminalProxyClientPrintWorkingDirectory::wait_for_wake(std::chrono::milliseconds limit)
{
    std::unique_lock lock(lock_);
    const std::uint64_t seen = wakes_;
    signal_.wait_for(lock, limit, [&] { return wakes_ != seen; });
}

void ZrpTerminalProxyClientPrintWorkingDirectory::wake()
{
    {
        std::lock_guard lock(lock_);
        // A counter, not a flag: each waiter compares it with its own snapshot, so nobody has to
        // reset it.
        ++wakes_;
    }
    signal_.notify_all();
}

std::uint16_t ZrpTerminalProxyClientPrintWorkingDirectory::notify_data(const ZrpTerminalProxyClientDataMessage& message)
{
    switch (message.value_kind()) {
    case zrptpipc::value_kind_uint32:
        // The matching event is accepted without touching any state; start() keeps waiting for the
        // text.
        return zrptpipc::event_command_of(static_cast<std::uint32_t>(message.number)) == zrptpipc::pwd_event_command
                   ? code::success
                   : code::failure;
    case zrptpipc::value_kind_nts: {
        {
            std::lock_guard lock(lock_);
            result_path_ = message.text;
            path_received_ = true;
        }
        signal_.notify_all();
        return code::success;
    }
    default:
        return code::failure;
    }
}

}  // namespace zrptpc
