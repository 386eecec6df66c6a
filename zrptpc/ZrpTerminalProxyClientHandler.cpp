/*
 * Owns the sender, receiver and dispatcher threads and passes messages between them and the
 * client. Commands use a single slot guarded by command_lock_: push_cmd_req fills it and hands the
 * request to the sender, deliver_response parks the answer, and push_cmd_resp matches the two and
 * empties the slot. Confirmation requests go to the dispatcher, whose answers leave through
 * push_response. Data is routed under route_lock_ to a registered operation or, with operation id
 * 0, gathered into terminal events for the client's callbacks. To end the threads, call shutdown,
 * then break_pipe if the receiver still runs, then join.
 */
#include "zrptpc/ZrpTerminalProxyClientHandler.h"

#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClient.h"
#include "zrptpc/ZrpTerminalProxyClientEventDispatcher.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpc/ZrpTerminalProxyClientOperation.h"
#include "zrptpc/ZrpTerminalProxyClientReceiver.h"
#include "zrptpc/ZrpTerminalProxyClientSender.h"
#include "zrptpc/ZrpTerminalProxyClientTerminalEvent.h"
#include "zrptpipc/_win32/io.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/events.h"

#include <chrono>
#include <new>

namespace zrptpc {

namespace ev = zrptpipc::term_event;

namespace {

// Both ids have 16 bits, so every pair gets a key of its own: terminal 3 with operation 7 gives 3
// * 65536 + 7 = 196615.
std::uint32_t route_key(std::uint16_t term_id, std::uint16_t op_id)
{
    return static_cast<std::uint32_t>(term_id) * 65536u + op_id;
}

// The steady clock is not moved by changes to the system time. wait_command_signal turns this
// value back into a steady_clock time point, so both places must keep using the same clock.
std::uint64_t monotonic_ns()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

ZrpTerminalProxyClientHandler::ZrpTerminalProxyClientHandler(zrptpipc::ipc_filter* filter,
                                                             ZrpTerminalProxyClient* client)
    : filter_(filter), client_(client)
{
}

// Returns a handler whose three threads have been started, or null with everything already cleaned
// up. The caller owns the result and must delete it.
ZrpTerminalProxyClientHandler* ZrpTerminalProxyClientHandler::create(zrptpipc::ipc_filter* filter,
                                                                     ZrpTerminalProxyClient* client)
{
    auto* handler = new (std::nothrow) ZrpTerminalProxyClientHandler(filter, client);
    if (handler == nullptr)
        return nullptr;
    // The three allocations are checked together below. Deleting a handler that lacks some of them
    // works because shutdown() and join() skip whatever is missing.
    handler->dispatcher_.reset(new (std::nothrow) ZrpTerminalProxyClientEventDispatcher(handler));
    handler->sender_.reset(new (std::nothrow) ZrpTerminalProxyClientSender(filter, handler));
    handler->receiver_.reset(new (std::nothrow) ZrpTerminalProxyClientReceiver(filter, handler));
    if (!handler->dispatcher_ || !handler->sender_ || !handler->receiver_) {
        delete handler;
        return nullptr;
    }
    // The chain ends at the first start that fails, so on failure none, one or two of the threads
    // may be running.
    const bool started = handler->dispatcher_->start() && handler->receiver_->start() && handler->sender_->start();
    if (!started) {
        // Whatever did start must end before the handler goes.
        handler->shutdown();
        handler->break_pipe();
        handler->join();
        delete handler;
        return nullptr;
    }
    return handler;
}

ZrpTerminalProxyClientHandler::~ZrpTerminalProxyClientHandler()
{
    // The client joins the threads before it deletes the handler; this only
    // keeps a handler that is torn down otherwise from outliving its threads.
    if (receiver_ && !receiver_->finished()) {
        shutdown();
        break_pipe();
    } else {
        // A receiver that has finished or was never created has no read to interrupt, so the pipe
        // is left alone.
        shutdown();
    }
    join();
    // The thread objects may go only after join(), because each thread runs inside its own object
    // and calls back into this handler.
    dispatcher_.reset();
    sender_.reset();
    receiver_.reset();
    pending_request_.reset();
    parked_response_.reset();
    terminal_event_.reset();
    operations_.clear();
}

// The counter belongs to the filter; any non-zero result from it is reported as the one code
// failure.
std::uint16_t ZrpTerminalProxyClientHandler::next_sequence_number(std::uint16_t& seq)
{
    return zrptpipc::ipc_filter_next_seq(filter_, &seq) == 0 ? 0 : static_cast<std::uint16_t>(code::failure);
}

// Returns true while the threads are in order. With non_throwing set, a problem gives false;
// otherwise it is reported through fail(). The sender and receiver count as failed only if they
// ended with an error code, so an orderly end passes.
bool ZrpTerminalProxyClientHandler::check_errors(bool non_throwing)
{
    if (sender_ && sender_->finished() && sender_->error_code() != 0) {
        log_info("vtd::zrptpc::handler::check_errors skipped [sender_error, errno=%d].", sender_->error_code());
        if (non_throwing)
            return false;
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "IPC sender is finished unexpectedly."), true);
    }
    if (receiver_ && receiver_->finished() && receiver_->error_code() != 0) {
        log_info("vtd::zrptpc::handler::check_errors skipped [receiver_error, errno=%d].", receiver_->error_code());
        if (non_throwing)
            return false;
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "IPC receiver is finished unexpectedly."), true);
    }
    // The dispatcher keeps no error code. It ends only when stopped or when a step fails, so its
    // end alone is enough to report.
    if (dispatcher_ && dispatcher_->finished()) {
        log_info("vtd::zrptpc::handler::check_errors skipped [evt_disptch_error].");
        if (non_throwing)
            return false;
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Event dispatcher is finished unexpectedly."), true);
    }
    return true;
}

// Waits for the command signal until the time-out; returns false with
// timed_out set once it has passed. Every slot change, response and thread
// end signals, so the wait needs no polling slice.
bool ZrpTerminalProxyClientHandler::wait_command_signal(std::unique_lock<std::mutex>& lock, const char* name,
                                                        std::uint64_t start_ns, std::int32_t timeout_ms,
                                                        bool& timed_out)
{
    // A result of true says only that the wait is over, be it by a signal, the deadline or a
    // spurious wake-up. Callers must test their own condition again and loop.
    timed_out = false;
    // Zero asks for a single look without waiting; a negative value, handled next, waits without
    // limit.
    if (timeout_ms == 0) {
        timed_out = true;
        return false;
    }
    if (timeout_ms < 0) {
        command_signal_.wait(lock);
        return true;
    }
    const double elapsed = static_cast<double>(monotonic_ns() - start_ns) / 1e9;
    // The time runs from the caller's start, so repeated wake-ups do not extend the limit. With
    // 500 ms, a call made 200 ms after the start may wait about 300 ms more.
    if (elapsed * 1000.0 > timeout_ms) {
        log_debug("vtd::zrptpc::handler::%s skipped [retry_with_timeout] (elapsed=%f sec, timeout=%d msec)", name,
                  elapsed, timeout_ms);
        timed_out = true;
        return false;
    }
    // The deadline lies 100 microseconds past the limit, so that a wait that runs out is seen as
    // late by the test above on the next call: for 500 ms it wakes at 500.1 ms or later, and 500.1
    // > 500.
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns)) +
                          std::chrono::milliseconds(timeout_ms) + std::chrono::microseconds(100);
    command_signal_.wait_until(lock, deadline);
    return true;
}

// Waits until the command slot is free, then fills it and queues the request with the sender.
// Returns busy if the slot is still taken when the time is up; in that case the request stays with
// the caller and can be pushed again.
std::uint16_t ZrpTerminalProxyClientHandler::push_cmd_req(std::unique_ptr<Message>& request, bool non_throwing,
                                                          std::int32_t timeout_ms)
{
    std::unique_lock lock(command_lock_);
    if (!check_errors(non_throwing))
        return code::failure;
    const std::uint64_t start = monotonic_ns();
    while (pending_request_) {
        bool timed_out = false;
        if (!wait_command_signal(lock, "push_cmd_req", start, timeout_ms, timed_out) && timed_out)
            return code::busy;
        // Checked after every wake-up, because the signal may mean that a thread has ended, and
        // then the slot might never be freed by an answer.
        if (!check_errors(non_throwing))
            return code::failure;
    }
    if (!request)
        return code::nothing_to_act_on;
    // push_cmd_resp compares the answer with these copies, and abandon_pending saves them to
    // recognise a late answer.
    pending_command_id_ = request->command_id();
    pending_sequence_number_ = request->sequence_number();
    // The slot and the sender share the message from here on. The caller's pointer is empty
    // afterwards, even if the sender refuses the request.
    pending_request_ = std::shared_ptr<Message>(std::move(request));
    // A new command ends the watch for the late answer of an abandoned one.
    abandoned_ = false;
    if (!sender_)
        return code::nothing_to_act_on;
    const std::uint16_t code = sender_->push_request(pending_request_);
    if (code != code::success) {
        // The sender did not take the request, so no answer will come; the slot is emptied and
        // other waiting callers get their turn.
        pending_request_.reset();
        command_signal_.notify_all();
        return code;
    }
    command_signal_.notify_all();
    return code::success;
}

std::uint16_t ZrpTerminalProxyClientHandler::push_cmd_resp(std::unique_ptr<Message>& response, bool non_throwing,
                                                           std::int32_t timeout_ms)
{
    std::unique_lock lock(command_lock_);
    // A proxy may answer and close its end at once, so the receiver can have
    // ended after parking the answer: a parked response goes out first, and
    // an ended thread is reported only while none is there.
    if (!parked_response_ && !check_errors(non_throwing))
        return code::failure;
    // Without a request in the slot there is no answer to wait for.
    if (!pending_request_)
        return code::nothing_to_act_on;
    const std::uint64_t start = monotonic_ns();
    while (!parked_response_) {
        bool timed_out = false;
        // A time-out leaves the request in the slot, so the caller can ask again for the same
        // answer or give it up with abandon_pending.
        if (!wait_command_signal(lock, "push_cmd_resp", start, timeout_ms, timed_out) && timed_out)
            return code::busy;
        if (!parked_response_ && !check_errors(non_throwing))
            return code::failure;
    }
    std::uint16_t code = code::success;
    // Both the sequence number and the command must agree. If 12 is expected and the parked answer
    // carries 11, that answer is dropped and the caller gets failure.
    if (parked_response_->sequence_number() == pending_sequence_number_ &&
        parked_response_->command_id() == pending_command_id_) {
        response = std::move(parked_response_);
    } else {
        log_info("vtd::zrptpc::handler::push_cmd_resp skipped [unmatched] (seq=%u/%u, cmd=%08X/%08X).",
                 parked_response_->sequence_number(), pending_sequence_number_, parked_response_->command_id(),
                 pending_command_id_);
        parked_response_.reset();
        code = code::failure;
    }
    // The slot is emptied for a matching and for an unmatched answer alike, since otherwise the
    // next push_cmd_req would wait for ever or time out.
    pending_request_.reset();
    command_signal_.notify_all();
    return code;
}

// Gives up the current command and frees the slot. The ids are remembered so that deliver_response
// can discard the answer if it arrives while no new command is pending.
void ZrpTerminalProxyClientHandler::abandon_pending()
{
    std::lock_guard lock(command_lock_);
    if (pending_request_) {
        abandoned_ = true;
        abandoned_command_id_ = pending_command_id_;
        abandoned_sequence_number_ = pending_sequence_number_;
    }
    pending_request_.reset();
    parked_response_.reset();
    command_signal_.notify_all();
}

// Parks an answer for push_cmd_resp and wakes it. The late answer to an abandoned command is
// swallowed once and reported as success, so it cannot be taken for the answer to a later command.
std::uint16_t ZrpTerminalProxyClientHandler::deliver_response(std::unique_ptr<Message>& response)
{
    std::lock_guard lock(command_lock_);
    if (!pending_request_ && abandoned_ && response->command_id() == abandoned_command_id_ &&
        response->sequence_number() == abandoned_sequence_number_) {
        abandoned_ = false;
        response.reset();
        return code::success;
    }
    // Only one answer can be parked. A further one is refused and stays with the caller.
    if (parked_response_)
        return code::nothing_to_act_on;
    parked_response_ = std::move(response);
    command_signal_.notify_all();
    return code::success;
}

// Accepts only the confirmation commands of the terminal and operation families; anything else is
// a failure. The dispatcher copies what it needs, so the request remains the caller's.
std::uint16_t ZrpTerminalProxyClientHandler::deliver_request(std::unique_ptr<Message>& request)
{
    const std::uint32_t id = request->command_id();
    const std::uint8_t family = zrptpipc::family_of(id);
    const std::uint8_t command = zrptpipc::command_of(id);
    if (family == zrptpipc::family_term && command == zrptpipc::confirm::command)
        return dispatcher_->notify_cmdreq_term_confirm(request.get());
    if (family == zrptpipc::family_operation && command == zrptpipc::confirm::command)
        return dispatcher_->notify_cmdreq_op_confirm(request.get());
    return code::failure;
}

// Sends the dispatcher's answer straight to the sender. It does not touch the command slot, so a
// question can be answered while a command is still pending.
std::uint16_t ZrpTerminalProxyClientHandler::push_response(std::unique_ptr<Message>& response)
{
    if (!sender_)
        return code::nothing_to_act_on;
    return sender_->push_response(std::shared_ptr<Message>(std::move(response)));
}

// The map holds a reference of its own to each operation. If the key is already taken, the first
// entry stays, no reference is taken for the new one, and the result is still 0.
std::uint16_t ZrpTerminalProxyClientHandler::register_operation(std::uint16_t term_id, std::uint16_t op_id,
                                                                ZrpTerminalProxyClientOperation* op)
{
    std::lock_guard lock(route_lock_);
    const std::uint32_t key = route_key(term_id, op_id);
    if (operations_.count(key) == 0) {
        op->retain();
        operations_.emplace(key, op);
    }
    return 0;
}

// Removing an unknown key is not an error. The map's reference is dropped after route_lock_ is
// released, so an operation is never destroyed while the lock is held here.
std::uint16_t ZrpTerminalProxyClientHandler::unregister_operation(std::uint16_t term_id, std::uint16_t op_id)
{
    ZrpTerminalProxyClientOperation* op = nullptr;
    {
        std::lock_guard lock(route_lock_);
        auto it = operations_.find(route_key(term_id, op_id));
        if (it == operations_.end())
            return 0;
        op = it->second;
        operations_.erase(it);
    }
    release_reference(op);
    return 0;
}

// The reference is taken under route_lock_, while the map's own reference still keeps the
// operation alive. The caller must give it back through release_reference.
ZrpTerminalProxyClientOperation* ZrpTerminalProxyClientHandler::retain_operation(std::uint16_t term_id,
                                                                                 std::uint16_t op_id)
{
    std::lock_guard lock(route_lock_);
    auto it = operations_.find(route_key(term_id, op_id));
    if (it == operations_.end())
        return nullptr;
    it->second->retain();
    return it->second;
}

// Deletes the operation when the last reference goes, so the pointer must not be used after this
// call. Null is accepted.
void ZrpTerminalProxyClientHandler::release_reference(ZrpTerminalProxyClientOperation* op)
{
    if (op != nullptr && op->release_reference())
        delete op;
}

// Only asks the threads to stop; join() does the waiting.
void ZrpTerminalProxyClientHandler::shutdown()
{
    if (sender_)
        sender_->stop();
    if (receiver_)
        receiver_->stop();
    if (dispatcher_)
        dispatcher_->stop();
}

void ZrpTerminalProxyClientHandler::join()
{
    if (sender_)
        sender_->join();
    if (receiver_)
        receiver_->join();
    if (dispatcher_)
        dispatcher_->join();
}

void ZrpTerminalProxyClientHandler::break_pipe()
{
    if (filter_ != nullptr && filter_->read_handle != nullptr)
        filter_->read_handle->shutdown();
}

// Returns true once the sender has finished, or if there is none, and false if the limit passes
// first. wake_waiters provides the signal that makes it look again.
bool ZrpTerminalProxyClientHandler::wait_sender_finished(std::chrono::milliseconds limit)
{
    if (!sender_)
        return true;
    std::unique_lock lock(command_lock_);
    return command_signal_.wait_for(lock, limit, [this] { return sender_->finished(); });
}

bool ZrpTerminalProxyClientHandler::receiver_running() const
{
    return receiver_ && !receiver_->finished();
}

// Runs on the thread that is ending, after it has set its finished flag, so nothing called from
// here may wait for that same thread to end.
void ZrpTerminalProxyClientHandler::notify_thread_ended()
{
    wake_waiters();
    if (client_ != nullptr)
        client_->on_thread_ended();
}

void ZrpTerminalProxyClientHandler::wake_waiters()
{
    {
        // Taking the lock for a moment is deliberate. The finished flags are not set under it, so
        // a waiter could have tested its condition just before and not be asleep yet; once the
        // lock has been obtained, that waiter is either asleep or will see the new state.
        std::lock_guard lock(command_lock_);
    }
    command_signal_.notify_all();
    std::lock_guard lock(route_lock_);
    // route_lock_ stays held during the loop, so no operation can be unregistered and deleted
    // while it is being woken.
    for (auto& entry : operations_)
        entry.second->wake();
}

std::u16string ZrpTerminalProxyClientHandler::working_directory() const
{
    // A copy is returned, so the caller can use it after the lock is gone while another thread
    // sets a new path.
    std::lock_guard lock(working_directory_lock_);
    return working_directory_;
}

void ZrpTerminalProxyClientHandler::set_working_directory(const std::u16string& path)
{
    std::lock_guard lock(working_directory_lock_);
    working_directory_ = path;
}

// ---- data routing ----------------------------------------------------------------------

std::uint16_t ZrpTerminalProxyClientHandler::recv_data(const ZrpTerminalProxyClientDataMessage& message)
{
    // The lock is held for the whole call, including notify_data and the client's callbacks.
    // Neither may call back on this thread into a method that takes route_lock_, such as
    // unregister_operation, because std::mutex is not recursive.
    std::lock_guard lock(route_lock_);
    log_debug("vtd::zrptpc::handler::recv_data term_id %u op_id %u ...", message.term_id, message.op_id);
    std::uint16_t code = code::success;
    auto it = operations_.find(route_key(message.term_id, message.op_id));
    if (it != operations_.end()) {
        log_debug("vtd::zrptpc::handler::recv_data op_found.");
        ZrpTerminalProxyClientOperation* op = it->second;
        switch (op->kind()) {
        case ZrpTerminalProxyClientOperation::kind_transfer:
        case ZrpTerminalProxyClientOperation::kind_listraw:
        case ZrpTerminalProxyClientOperation::kind_pwd:
            code = op->notify_data(message);
            break;
        default:
            code = code::failure;
        }
    } else if (message.op_id == 0) {
        // Data with a non-zero operation id that is not registered, such as data arriving after
        // unregister_operation, matches neither branch. It is dropped and reported as success.
        log_debug("vtd::zrptpc::handler::recv_data not_for_op.");
        // A terminal value that does not fit is dropped; it never ends the receiver.
        try {
            switch (message.value_kind()) {
            case zrptpipc::value_kind_uint32:
                terminal_uint32(static_cast<std::uint32_t>(message.number));
                break;
            case zrptpipc::value_kind_uint16:
                terminal_uint16(static_cast<std::uint16_t>(message.number));
                break;
            case zrptpipc::value_kind_uint64:
                terminal_uint64(message.number);
                break;
            case zrptpipc::value_kind_nts:
                terminal_string(message.text);
                break;
            default:
                break;
            }
        } catch (...) {
            log_info("vtd::zrptpc::handler::recv_data skipped [callback_thrown].");
        }
    }
    log_debug("vtd::zrptpc::handler::recv_data done.");
    return code;
}

namespace {

// Lists the events that are gathered over several messages and finished by a string. A code not
// listed here starts no event, and the values that follow it are ignored.
bool accepted(std::uint8_t c, std::uint8_t f)
{
    switch (c) {
    case ev::command_connect:
        return f == ev::conn_neg || f == ev::sess_neg || f == ev::connect || f == ev::hostname_resolv;
    case ev::command_auth:
        return f == ev::auth_neg;
    case ev::command_stat:
        return f == ev::stat_recording_path || f == ev::op_stat_recording_path || f == ev::mixed_stat ||
               f == ev::ws_stat || f == ev::romt_stat || f == ev::tcp_stat;
    default:
        return false;
    }
}

}  // namespace

void ZrpTerminalProxyClientHandler::terminal_uint32(std::uint32_t value)
{
    // The first number of an event is its code, and a number that arrives while the event is open
    // is its value. For conn_neg the first opens the event and the second is stored here.
    if (terminal_event_) {
        terminal_event_->u32_value = value;
        return;
    }
    const std::uint8_t c = zrptpipc::event_command_of(value);
    const std::uint8_t f = zrptpipc::event_flags_of(value);
    // This event has no further values. If it opened an event, it would wait for a string and take
    // the next code as its value, so it is delivered at once.
    if (c == ev::command_auth && f == ev::authenticating) {
        client_->on_authenticating();
        return;
    }
    if (!accepted(c, f))
        return;
    log_debug("vtd::zrptpc::handler::recv_data uint32 cmd=%02X flags=%02X.", c, f);
    terminal_event_.reset(new (std::nothrow) ZrpTerminalProxyClientTerminalEvent(c, f));
}

// Kept only for the events that carry such a number; for others, or with no event open, it is
// dropped.
void ZrpTerminalProxyClientHandler::terminal_uint16(std::uint16_t value)
{
    if (!terminal_event_)
        return;
    const std::uint8_t c = terminal_event_->command, f = terminal_event_->flags;
    if ((c == ev::command_connect && (f == ev::connect || f == ev::sess_neg)) ||
        (c == ev::command_auth && f == ev::auth_neg))
        terminal_event_->u16_value = value;
}

void ZrpTerminalProxyClientHandler::terminal_uint64(std::uint64_t value)
{
    if (!terminal_event_)
        return;
    const std::uint8_t c = terminal_event_->command, f = terminal_event_->flags;
    const bool stat = c == ev::command_stat &&
                      (f == ev::mixed_stat || f == ev::ws_stat || f == ev::romt_stat || f == ev::tcp_stat);
    // At most two numbers are kept, in order of arrival, which also keeps the index inside the
    // array.
    if (!stat || terminal_event_->u64_count >= 2)
        return;
    terminal_event_->u64_values[terminal_event_->u64_count++] = value;
}

// Strings come last: the one that completes the event also delivers it, so its numbers must have
// arrived before.
void ZrpTerminalProxyClientHandler::terminal_string(const std::u16string& text)
{
    if (!terminal_event_ || !accepted(terminal_event_->command, terminal_event_->flags))
        return;
    ZrpTerminalProxyClientTerminalEvent& event = *terminal_event_;
    if (event.string_count < 3)
        event.strings[event.string_count++] = text;
    // Both negotiation events need three strings, the others one. A sess_neg event is still open
    // after its second string and goes out with the third, while a connect event goes out with its
    // first.
    const bool three =
        event.command == ev::command_connect && (event.flags == ev::conn_neg || event.flags == ev::sess_neg);
    if (event.string_count >= (three ? 3u : 1u))
        deliver_terminal_event();
}

void ZrpTerminalProxyClientHandler::deliver_terminal_event()
{
    // The event is taken out of the member before any callback runs. If a callback throws,
    // recv_data catches it, and the next number still opens a new event.
    std::unique_ptr<ZrpTerminalProxyClientTerminalEvent> event = std::move(terminal_event_);
    const std::u16string* s = event->strings;
    const std::uint64_t a = event->u64_values[0], b = event->u64_values[1];
    switch (event->command) {
    case ev::command_connect:
        switch (event->flags) {
        case ev::hostname_resolv: client_->on_hostname_resolv(s[0]); break;
        case ev::connect: client_->on_connect(s[0]); break;
        case ev::conn_neg: client_->on_conn_neg(s[0], static_cast<std::int32_t>(event->u32_value), s[1], s[2]); break;
        case ev::sess_neg: client_->on_sess_neg(event->u16_value, s[0], s[1], s[2]); break;
        }
        break;
    case ev::command_stat:
        switch (event->flags) {
        case ev::tcp_stat: client_->on_tcp_stat_notified(s[0], a, b); break;
        case ev::romt_stat: client_->on_romt_stat_notified(s[0], a, b); break;
        case ev::ws_stat: client_->on_ws_stat_notified(s[0], a, b); break;
        case ev::mixed_stat: client_->on_mixed_stat_notified(s[0], a, b); break;
        case ev::op_stat_recording_path: client_->on_op_stat_recording_path_notified(s[0]); break;
        case ev::stat_recording_path: client_->on_stat_recording_path_notified(s[0]); break;
        }
        break;
    case ev::command_auth:
        // Zero means success: a value of 0 is passed on as true and 0, a value of 5 as false and
        // 5.
        client_->on_auth_neg(event->u16_value == 0, s[0], event->u16_value);
        break;
    }
}

}  // namespace zrptpc
