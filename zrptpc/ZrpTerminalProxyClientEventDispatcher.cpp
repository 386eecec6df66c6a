/*
 * Queues the proxy's confirmation requests and answers them on a thread of its own. The notify
 * methods copy each request into an event and queue it under lock_; run() then calls perf_evt in a
 * loop, which takes the front event and has answer() build the response. Terminal questions call
 * the client directly, while file questions go through answer_transfer to the transfer they belong
 * to. Finished responses go back through the handler's push_response. A failed step ends the loop
 * and with it the thread, so stop() is not the only way it finishes.
 */
#include "zrptpc/ZrpTerminalProxyClientEventDispatcher.h"

#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClient.h"
#include "zrptpc/ZrpTerminalProxyClientDispatchedEvent.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"
#include "zrptpc/ZrpTerminalProxyClientTransferEvent.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/events.h"

#include <exception>
#include <new>

namespace zrptpc {

namespace {

using Event = ZrpTerminalProxyClientDispatchedEvent;
constexpr std::uint32_t kStringBuffer = 2048;

// Labels of the overwrite and file confirmations; initiator and responder
// requests share their layout.
struct OverwriteLabels {
    const char *target_path, *source_path, *target_size, *source_size, *target_time, *source_time, *yes, *to_all;
};
struct FileLabels {
    const char *target_found, *target_path, *source_index, *source_path, *target_kind, *source_kind, *target_size,
        *source_size, *target_time, *source_time, *passed;
};
// The labels are assigned by position, so they must stay in the order in which the struct declares
// its fields.
constexpr OverwriteLabels kInitiator{"CI1", "CI2", "CI3", "CI4", "CI5", "CI6", "CIA1", "CIA2"};
constexpr OverwriteLabels kResponder{"CR1", "CR2", "CR3", "CR4", "CR5", "CR6", "CRA1", "CRA2"};
constexpr FileLabels kInitiatorFf{"CIF1", "CIF2", "CIF3", "CIF4", "CIF5", "CIF6",
                                  "CIF7", "CIF8", "CIF9", "CIF10", "CIFA1"};
constexpr FileLabels kResponderFf{"CRF1", "CRF2", "CRF3", "CRF4", "CRF5", "CRF6",
                                  "CRF7", "CRF8", "CRF9", "CRF10", "CRFA1"};

// Returns 0, or the code of the first required text that could not be read. Flags are read without
// a check, so a missing one does not reject the request.
std::uint32_t copy_term_confirm(const ZrpTerminalProxyClientMessage& request, Event& event)
{
    std::uint32_t code = 0;
    // Once a text has failed, later calls do nothing, so the first error code is kept and not
    // overwritten by a later success.
    auto text = [&](const char* name, std::u16string& out) {
        if (code == 0)
            code = request.get_text(name, out, kStringBuffer);
    };
    switch (event.kind) {
    case Event::kind_known_host:
        text("KH1", event.host_name);
        text("KH2", event.fingerprint_algorithm);
        text("KH3", event.fingerprint);
        request.get_bool("KH4", event.new_unknown);
        request.get_bool("KH5", event.hit_alternative_known);
        // Optional: only a changed key carries it.
        request.get_text("KH6", event.known_fingerprint, kStringBuffer);
        break;
    case Event::kind_user:
        text("U1", event.host_name);
        break;
    case Event::kind_passphrase:
        text("PP1", event.host_name);
        text("PP2", event.user_name);
        text("PP3", event.prompt);
        text("PP4", event.pre_prompt);
        break;
    default:
        break;
    }
    return code;
}

// Fills the event for one of the four file questions; the kind picks the set of labels and the
// layout. As with the terminal questions, only a text that cannot be read makes it fail, while
// sizes, times and flags may be absent.
std::uint32_t copy_op_confirm(const ZrpTerminalProxyClientMessage& request, Event& event)
{
    std::uint32_t code = 0;
    auto text = [&](const char* name, std::u16string& out) {
        if (code == 0)
            code = request.get_text(name, out, kStringBuffer);
    };
    if (event.kind == Event::kind_overwrite_initiator || event.kind == Event::kind_overwrite_responder) {
        const OverwriteLabels& l = event.kind == Event::kind_overwrite_initiator ? kInitiator : kResponder;
        text(l.target_path, event.target_path);
        text(l.source_path, event.source_path);
        request.get_u64(l.target_size, event.target_size);
        request.get_u64(l.source_size, event.source_size);
        request.get_tm(l.target_time, event.target_time);
        request.get_tm(l.source_time, event.source_time);
        return code;
    }
    const FileLabels& l = event.kind == Event::kind_file_initiator ? kInitiatorFf : kResponderFf;
    std::uint8_t target_kind = 0, source_kind = 0;
    request.get_bool(l.target_found, event.target_found);
    text(l.target_path, event.target_path);
    request.get_u32(l.source_index, event.source_index);
    text(l.source_path, event.source_path);
    // The kind arrives as a number and 2 marks a directory: 2 gives true, 1 gives false. If the
    // field is absent, the event's flag is left as it was.
    if (request.get_u8(l.target_kind, target_kind))
        event.target_is_directory = target_kind == 2;
    if (request.get_u8(l.source_kind, source_kind))
        event.source_is_directory = source_kind == 2;
    request.get_u64(l.target_size, event.target_size);
    request.get_u64(l.source_size, event.source_size);
    request.get_tm(l.target_time, event.target_time);
    request.get_tm(l.source_time, event.source_time);
    return code;
}

// Returns 0 for a sub-command it does not know, which enqueue takes as a reason to refuse the
// request. No event kind may therefore have the value 0.
std::uint8_t term_kind(std::uint8_t subcommand)
{
    switch (subcommand) {
    case zrptpipc::confirm::known_host: return Event::kind_known_host;
    case zrptpipc::confirm::user: return Event::kind_user;
    case zrptpipc::confirm::passphrase: return Event::kind_passphrase;
    default: return 0;
    }
}

// The operation confirmations' kinds are their sub-commands.
std::uint8_t op_kind(std::uint8_t subcommand)
{
    // The range test relies on the four sub-commands being consecutive, from transfer_initiator up
    // to transfer_responder_ff. A sub-command added between them would be accepted here and then
    // needs its own case in answer().
    const bool known = subcommand >= zrptpipc::confirm::transfer_initiator &&
                       subcommand <= zrptpipc::confirm::transfer_responder_ff;
    return known ? subcommand : 0;
}

}  // namespace

ZrpTerminalProxyClientEventDispatcher::ZrpTerminalProxyClientEventDispatcher(ZrpTerminalProxyClientHandler* handler)
    : handler_(handler)
{
}

// The thread uses the queue and the locks of this object, so it must have ended before they are
// destroyed. Nothing here asks it to stop; stop() has to be called first, as the handler's
// shutdown() does.
ZrpTerminalProxyClientEventDispatcher::~ZrpTerminalProxyClientEventDispatcher()
{
    join();
}

std::uint16_t ZrpTerminalProxyClientEventDispatcher::notify_cmdreq_term_confirm(const Message* request)
{
    return enqueue("notify_cmdreq_term_confirm", request, false);
}

std::uint16_t ZrpTerminalProxyClientEventDispatcher::notify_cmdreq_op_confirm(const Message* request)
{
    return enqueue("notify_cmdreq_op_confirm", request, true);
}

// Copies what the answer will need out of the request, so the request stays with the caller and
// may be freed as soon as this returns. Nothing is queued unless the result is success, but a null
// request also counts as success.
std::uint16_t ZrpTerminalProxyClientEventDispatcher::enqueue(const char* name, const Message* request, bool operation)
{
    log_debug("vtd::zrptpc::evt_disp::%s ...", name);
    if (request == nullptr) {
        log_info("vtd::zrptpc::evt_disp::%s skipped [req_null].", name);
        return code::success;
    }
    std::unique_ptr<Event> event(new (std::nothrow) Event);
    if (!event)
        return code::memory_short;
    event->term_id = request->term_id();
    if (operation)
        event->op_id = request->op_id();
    event->command_id = request->command_id();
    event->sequence_number = request->sequence_number();
    const std::uint8_t subcommand = zrptpipc::subcommand_of(request->command_id());
    // The two families number their sub-commands separately, so the operation flag decides which
    // mapping applies.
    event->kind = operation ? op_kind(subcommand) : term_kind(subcommand);
    if (event->kind == 0) {
        log_debug("vtd::zrptpc::evt_disp::%s skipped [unknown_ind, %u].", name, static_cast<unsigned>(subcommand));
        return code::failure;
    }
    const std::uint32_t copied = operation ? copy_op_confirm(*request, *event) : copy_term_confirm(*request, *event);
    if (copied != 0) {
        log_debug("vtd::zrptpc::evt_disp::%s skipped [arg_copy_failed, %u].", name, static_cast<unsigned>(copied));
        return static_cast<std::uint16_t>(copied);
    }
    // The event is moved into the queue below and may be answered and destroyed at once by the
    // other thread, so its kind is kept for the log line.
    const unsigned kind = event->kind;
    {
        std::lock_guard lock(lock_);
        try {
            queue_.push_back(std::move(event));
        } catch (const std::bad_alloc&) {
            return code::memory_short;
        }
    }
    signal_.notify_all();
    log_debug("vtd::zrptpc::evt_disp::%s done (ind=%u)", name, kind);
    return code::success;
}

// May be called from another thread while a question is open. Events still in the queue are not
// answered after this.
void ZrpTerminalProxyClientEventDispatcher::stop()
{
    {
        // Setting the flag under lock_ closes a gap in perf_evt: without it the flag could change
        // after the wait had tested its condition but before it slept, and the wake-up would be
        // lost.
        std::lock_guard lock(lock_);
        stop_requested_.store(true, std::memory_order_seq_cst);
    }
    signal_.notify_all();
    // answer_transfer clears awaiting_ under this same lock before it drops its reference, so the
    // transfer cannot be deleted by that release while it is being woken here.
    std::lock_guard lock(await_lock_);
    if (awaiting_ != nullptr)
        awaiting_->wake_confirm_waiters();
}

void ZrpTerminalProxyClientEventDispatcher::run()
{
    log_debug("vtd::zrptpc::evt_disp::run ...");
    log_debug("vtd::zrptpc::evt_disp::_run ...");
    while (!stop_requested()) {
        std::unique_ptr<Message> response;
        if (perf_evt(response) != code::success)
            break;
        // The response is empty when perf_evt only waited, and then there is nothing to send.
        if (response && handler_->push_response(response) != code::success)
            break;
    }
    log_debug("vtd::zrptpc::evt_disp::_run done.");
    // The flag must be set before notify_thread_ended, because the threads woken by that call look
    // at finished() to learn what happened.
    finished_.store(true, std::memory_order_release);
    log_debug("vtd::zrptpc::evt_disp::run done.");
    handler_->notify_thread_ended();
}

// Does one step: either waits for work or answers one event. Any result other than success ends
// run().
std::uint16_t ZrpTerminalProxyClientEventDispatcher::perf_evt(std::unique_ptr<Message>& response)
{
    std::unique_ptr<Event> event;
    {
        std::unique_lock lock(lock_);
        // After a wait it returns without taking an event, even if one has arrived. run() then
        // checks the stop flag again, and its next call finds the queue filled.
        if (queue_.empty()) {
            // Queueing and stop() signal; nothing else needs a look.
            signal_.wait(lock, [this] { return !queue_.empty() || stop_requested(); });
            return code::success;
        }
        // The event leaves the queue before it is answered, so lock_ is free during the answer and
        // an event whose answer fails is not tried again.
        event = std::move(queue_.front());
        queue_.pop_front();
    }
    if (!event)
        return code::success;
    log_debug("vtd::zrptpc::evt_disp::perf_evt ind %u ...", static_cast<unsigned>(event->kind));
    const std::uint16_t code = answer(*event, response);
    if (code != code::success)
        return code;
    log_debug("vtd::zrptpc::evt_disp::perf_evt done (%p).", static_cast<void*>(response.get()));
    return code::success;
}

// Builds the response in a local and hands it over only at the end, so response stays empty on
// every failure.
std::uint16_t ZrpTerminalProxyClientEventDispatcher::answer(const Event& event, std::unique_ptr<Message>& response)
{
    std::unique_ptr<Message> out = Message::create_response(event.command_id);
    if (!out)
        return code::memory_short;
    // The response repeats the request's sequence number and ids, which tie it to the question it
    // answers.
    out->set_sequence_number(event.sequence_number);
    out->set_term_id(event.term_id);
    out->set_op_id(event.op_id);
    out->set_result(0);
    ZrpTerminalProxyClient* client = handler_->client();
    // The callbacks are client code and may throw. An exception becomes a failure here, so run()
    // still reaches the lines that mark the thread finished and notify the handler.
    try {
        switch (event.kind) {
        case Event::kind_known_host:
            out->set_bool("KHR1", client->on_known_host_reqested(event.host_name, event.fingerprint_algorithm,
                                                                 event.fingerprint, event.new_unknown,
                                                                 event.hit_alternative_known,
                                                                 event.known_fingerprint));
            break;
        case Event::kind_user:
            if (!out->set_text("UR1", client->on_uname_input_requested(event.host_name)))
                return code::failure;
            break;
        case Event::kind_passphrase:
            if (!out->set_text("PPR1",
                               client->on_ppharse_input_requested(event.host_name, event.user_name, event.prompt)))
                return code::failure;
            break;
        case Event::kind_overwrite_initiator:
        case Event::kind_overwrite_responder:
        case Event::kind_file_initiator:
        case Event::kind_file_responder:
            if (const std::uint16_t code = answer_transfer(event, *out); code != code::success)
                return code;
            break;
        default:
            log_debug("vtd::zrptpc::evt_disp::perf_evt skipped [unknown_ind].");
            return code::failure;
        }
    } catch (...) {
        log_info("vtd::zrptpc::evt_disp::perf_evt skipped [exception].");
        return code::failure;
    }
    response = std::move(out);
    return code::success;
}

// Hands a file question to the transfer and waits for the worker's answer.
// The transfer is held by a reference of its own, not by the route lock, so
// data messages keep flowing while the user decides.
std::uint16_t ZrpTerminalProxyClientEventDispatcher::answer_transfer(const Event& event, Message& response)
{
    ZrpTerminalProxyClientOperation* op = handler_->retain_operation(event.term_id, event.op_id);
    // The cast gives null both for a missing operation and for one that is not a transfer. Only in
    // the second case is there a reference to give back.
    auto* transfer = dynamic_cast<ZrpTerminalProxyClientTransfer*>(op);
    if (transfer == nullptr) {
        log_debug("vtd::zrptpc::evt_disp::perf_evt skipped [op_not_found].");
        if (op)
            ZrpTerminalProxyClientHandler::release_reference(op);
        return code::failure;
    }
    std::uint16_t code = code::success;
    std::shared_ptr<ZrpTerminalProxyClientTransferEvent> question;
    const bool overwrite = event.kind == Event::kind_overwrite_initiator || event.kind == Event::kind_overwrite_responder;
    if (overwrite)
        code = transfer->push_ow_confirm_requested(event.source_path, event.source_size, event.source_time,
                                                   event.target_path, event.target_size, event.target_time,
                                                   event.destination_path, question);
    else
        code = transfer->push_file_confirm_requested(event.source_index, event.source_path, event.source_is_directory,
                                                     event.source_size, event.source_time, event.target_found,
                                                     event.target_path, event.target_is_directory, event.target_size,
                                                     event.target_time, event.destination_path, question);
    if (code == code::success) {
        {
            // The transfer is published before the wait begins so that stop() can find it. If
            // stop() ran just before this, the wait still sees it, because it is handed
            // stop_requested_ itself.
            std::lock_guard lock(await_lock_);
            awaiting_ = transfer;
        }
        transfer->await_confirm_answer(question, stop_requested_);
        {
            std::lock_guard lock(await_lock_);
            awaiting_ = nullptr;
        }
        bool yes = false, to_all = false;
        // Fetches the answer without knowing how the wait ended; a result other than success is
        // taken to mean that no answer came.
        code = overwrite ? transfer->wait_for_ow_confirm_response(question, yes, to_all)
                         : transfer->wait_for_file_confirm_response(question, yes);
        if (code == code::success) {
            // This only tells the two overwrite kinds apart; the file branch below compares with
            // its own kind.
            const bool initiator = event.kind == Event::kind_overwrite_initiator;
            if (overwrite) {
                response.set_bool(initiator ? "CIA1" : "CRA1", yes);
                response.set_bool(initiator ? "CIA2" : "CRA2", to_all);
            } else {
                response.set_bool(event.kind == Event::kind_file_initiator ? "CIFA1" : "CRFA1", yes);
            }
        } else {
            // Told to stop before an answer came: withdraw the question.
            transfer->withdraw_confirm(question);
        }
    }
    // This must stay the last use of op and transfer, since it deletes the object if the other
    // references are already gone.
    ZrpTerminalProxyClientHandler::release_reference(op);
    return code;
}

}  // namespace zrptpc
