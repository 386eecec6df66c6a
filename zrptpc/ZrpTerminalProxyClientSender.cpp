/*
 * Decouples the threads that push messages from the one that writes them to the pipe. push()
 * appends to a queue under queue_lock_, and run() takes items from the front with next_msg() and
 * writes each with send(). A stop request lets the queue run empty first, whereas an error ends
 * the loop at once and leaves the remaining items unsent. The handler is notified after the final
 * state has been published.
 */
#include "zrptpc/ZrpTerminalProxyClientSender.h"

#include "platform/platform.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClientEndpoint.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/codes.h"

#include <exception>
#include <new>

namespace zrptpc {

ZrpTerminalProxyClientSender::ZrpTerminalProxyClientSender(zrptpipc::ipc_filter* filter,
                                                           ZrpTerminalProxyClientHandler* handler)
    : filter_(filter), handler_(handler)
{
}

ZrpTerminalProxyClientSender::~ZrpTerminalProxyClientSender()
{
    join();
}

std::uint16_t ZrpTerminalProxyClientSender::push_request(std::shared_ptr<ZrpTerminalProxyClientMessage> request)
{
    return push(zrptpipc::kind_cmdreq, std::move(request));
}

std::uint16_t ZrpTerminalProxyClientSender::push_response(std::shared_ptr<ZrpTerminalProxyClientMessage> response)
{
    return push(zrptpipc::kind_cmdresp, std::move(response));
}

std::uint16_t ZrpTerminalProxyClientSender::push(std::uint8_t kind,
                                                 std::shared_ptr<ZrpTerminalProxyClientMessage> message)
{
    std::lock_guard lock(queue_lock_);
    // A stop request alone does not refuse new items; they are taken until the sender has finished
    // or failed.
    if (error_stop_.load() || finished_.load())
        return code::failure;
    try {
        queue_.push_back(Item{kind, std::move(message)});
    } catch (const std::bad_alloc&) {
        return code::memory_short;
    }
    queue_signal_.notify_one();
    return code::success;
}

void ZrpTerminalProxyClientSender::stop()
{
    std::lock_guard lock(queue_lock_);
    // Set under the queue lock so that the change cannot slip in between the predicate check in
    // next_msg() and its sleep, which would lose the signal.
    stop_requested_.store(true);
    queue_signal_.notify_one();
}

// Waits until there is an item, an error stop or a stop request; pushers and
// stop() signal, so an idle sender sleeps without waking.
bool ZrpTerminalProxyClientSender::next_msg(Item& item, std::uint16_t& code)
{
    try {
        std::unique_lock lock(queue_lock_);
        queue_signal_.wait(lock, [this] { return error_stop_.load() || !queue_.empty() || stop_requested_.load(); });
        // Woken with nothing to send: code stays as the caller set it, which tells this case from
        // the exceptions below, where it becomes failure.
        if (queue_.empty()) {
            log_debug("vtd::zrptpc::sender::next_msg skipped [empty].");
            return false;
        }
        item = std::move(queue_.front());
        queue_.pop_front();
        log_debug("vtd::zrptpc::sender::next_msg done.");
        return true;
    } catch (const std::exception& e) {
        log_info("vtd::zrptpc::sender::next_msg aborted [std_exception, %s].", e.what());
    } catch (...) {
        log_info("vtd::zrptpc::sender::next_msg aborted [some_thrown].");
    }
    code = code::failure;
    return false;
}

namespace {

std::uint16_t last_error_or_failure()
{
    // Has to be read right after the failing call, before another call can replace it. An error of
    // 32 is returned as 32, an error of 0 as code::failure.
    const std::uint32_t error = platform::last_error();
    return error != 0 ? static_cast<std::uint16_t>(error) : code::failure;
}

}  // namespace

std::uint16_t ZrpTerminalProxyClientSender::send(const Item& item)
{
    // Begin, body, end and flush make up one message. A failure midway may leave it partly
    // written, so run() sends nothing after it.
    if (zrptpipc::send_begin(filter_, item.kind) != 0)
        return last_error_or_failure();
    if (item.message->encode(filter_) != 0)
        return last_error_or_failure();
    if (zrptpipc::send_end(filter_) != 0 || !ZrpTerminalProxyClientEndpoint::flush_filter(filter_))
        return last_error_or_failure();
    // The pusher may share this message, so its content is cleared for that holder too, and only
    // after the flush succeeded.
    item.message->clear();
    return code::success;
}

void ZrpTerminalProxyClientSender::run()
{
    log_debug("vtd::zrptpc::sender::run ...");
    std::uint16_t failure = code::success;
    for (;;) {
        {
            std::lock_guard lock(queue_lock_);
            // With a stop request and three queued items, three more passes send them and the
            // fourth breaks here.
            if (error_stop_.load() || (stop_requested_.load() && queue_.empty()))
                break;
        }
        Item item;
        std::uint16_t code = code::success;
        if (!next_msg(item, code)) {
            if (code != code::success) {
                failure = code;
                error_stop_.store(true);
            }
            // Back to the check at the top, which decides whether an empty wake-up means the end.
            continue;
        }
        code = send(item);
        if (code != code::success) {
            failure = code;
            error_stop_.store(true);
        }
    }
    // Code first, then flag, then the notification, so whoever reacts to it finds the final state.
    error_code_.store(failure, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
    log_debug("vtd::zrptpc::sender::run done (stop %d errno %u).", stop_requested_.load() ? 1 : 0,
              static_cast<unsigned>(failure));
    handler_->notify_thread_ended();
}

}  // namespace zrptpc
