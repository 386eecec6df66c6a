/*
 * Starts a file transfer on the proxy and carries what it reports to a VtfsTransferHandler.
 * create_obj() sends the create request; after that the notify_*() methods assemble one event at a
 * time from single values and queue it, and pump_evt() takes events off the queue and calls the
 * handler. Confirmation questions travel the same queue, but the asking thread keeps a reference
 * to the event and waits on it until the answer is filled in. lock_ guards the queue, the wake
 * counter and the writing of answers; signal_ wakes the worker, answer_signal_ the askers.
 */
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"

#include "fs/base/VtfsTransferHandler.h"
#include "platform/platform.h"
#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClient.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpc/ZrpTerminalProxyClientTransferEvent.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/events.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <new>

namespace zrptpc {

namespace ev = zrptpipc::transfer_event;

namespace {

constexpr std::uint32_t kIdleCheckMs = 32;
// An empty step waits for an event, a wake (a stop request, a handler
// thread's end) or, while nothing is due, at most this long, so that the
// facade can ask once in a while whether a silent transfer still works.
constexpr std::uint32_t kSilentMs = 1000;
constexpr auto kSilentStep = std::chrono::milliseconds(kSilentMs);
// While events keep coming, a handler's stop request that came without a
// wake is looked at after an event at most this often (a stop request of
// the download operation wakes the transfer, so this is only the net under
// other handlers; each look is a wake-up of the worker).
constexpr std::uint32_t kStopLookMs = 1000;
// Byte counts wake the worker at most this often (the view's update rate).
constexpr auto kProgressHold = std::chrono::milliseconds(75);

using zrptpipc::transfer_event::is_file_command;
using zrptpipc::transfer_event::is_operation_command;

bool is_progress(const ZrpTerminalProxyClientTransferEvent& event)
{
    return is_file_command(event.command_code) && event.flags == ev::bytes_transferred;
}

QString qt(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

void set_or_fail(bool ok, const char* message)
{
    if (!ok)
        fail(message);
}

// The part both confirmation questions carry; null when memory is short.
ZrpTerminalProxyClientTransfer::EventPtr new_question(std::uint8_t flags, const std::u16string& source_path,
                                                      std::uint64_t source_size, const std::tm& source_time,
                                                      const std::u16string& target_path, std::uint64_t target_size,
                                                      const std::tm& target_time,
                                                      const std::u16string& destination_path)
{
    ZrpTerminalProxyClientTransfer::EventPtr question(new (std::nothrow)
                                                          ZrpTerminalProxyClientTransferEvent(ev::command_file_alt, flags));
    if (!question)
        return question;
    question->path = source_path;
    question->first_value = source_size;
    question->source_time = source_time;
    question->target_path = target_path;
    question->second_value = target_size;
    question->target_time = target_time;
    question->destination_path = destination_path;
    return question;
}

}  // namespace

ZrpTerminalProxyClientTransfer::ZrpTerminalProxyClientTransfer(
    ZrpTerminalProxyClient* client, ZrpTerminalProxyClientHandler* handler,
    const fs::VtfsZrpSessionConfiguration* configuration, const fs::VtfsZrpTransferOptions& options,
    VtfsTransferHandler* transfer_handler, std::uint16_t term_id, const std::u16string& source_host,
    std::uint16_t source_port, const std::list<std::u16string>& sources, const std::u16string& destination,
    bool remote_is_windows)
    : ZrpTerminalProxyClientOperation(handler, configuration, term_id),
      client_(client),
      options_(options),
      transfer_handler_(transfer_handler),
      last_pump_tick_(platform::tick_count()),
      source_host_(source_host),
      source_port_(source_port),
      sources_(sources),
      destination_(destination),
      remote_is_windows_(remote_is_windows)
{
    // The three ticks start equal, so a transfer that sends nothing counts as silent one second
    // after its creation, not at once.
    last_idle_tick_ = last_pump_tick_;
    last_event_tick_ = last_pump_tick_;
}

ZrpTerminalProxyClientTransfer::~ZrpTerminalProxyClientTransfer() = default;

// Returns a transfer whose request has already gone to create_on_proxy(). The caller gets a raw
// pointer; if create_sequence() throws, the object is deleted here and the exception goes on, so
// the caller has nothing to free.
ZrpTerminalProxyClientTransfer* ZrpTerminalProxyClientTransfer::create_obj(
    ZrpTerminalProxyClient* client, ZrpTerminalProxyClientHandler* handler,
    const fs::VtfsZrpSessionConfiguration* configuration, const fs::VtfsZrpTransferOptions& options,
    VtfsTransferHandler* transfer_handler, std::uint16_t term_id, const std::u16string& source_host,
    std::uint16_t source_port, const std::list<std::u16string>& sources, const std::u16string& destination,
    bool remote_is_windows)
{
    auto* transfer = new (std::nothrow)
        ZrpTerminalProxyClientTransfer(client, handler, configuration, options, transfer_handler, term_id,
                                       source_host, source_port, sources, destination, remote_is_windows);
    if (transfer == nullptr) {
        log_debug("vtd::zrptpc::transfer::create_obj done (op=%p).", static_cast<void*>(nullptr));
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating a transfer operation was failed."));
    }
    try {
        transfer->create_sequence();
    } catch (...) {
        delete transfer;
        throw;
    }
    log_debug("vtd::zrptpc::transfer::create_obj done (op=%p).", static_cast<void*>(transfer));
    return transfer;
}

// Builds the request from the options field by field and hands it over in one piece. Two separate
// flag sets are read, and the same bit sets different fields: has_flags(8) goes to T125,
// has_mode_flags(8) to T140.
void ZrpTerminalProxyClientTransfer::create_sequence()
{
    std::unique_ptr<Message> request = Message::create_request(zrptpipc::cmd::operation::create::transfer);
    if (!request)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request of operation to create transfer was failed."));
    const fs::VtfsZrpTransferOptions& o = options_;
    const bool atomic_like_saving = o.has_flags(2);
    setup(request.get(), true, atomic_like_saving, atomic_like_saving && !o.partial_directory.empty(),
          o.partial_directory, false);

    set_or_fail(request->set_text("T30", source_host_), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a source host was failed."));
    request->set_u16("T31", source_port_);
    set_or_fail(request->set_text("T29", destination_), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a destination path was failed."));
    for (const std::u16string& source : sources_)
        set_or_fail(request->append_text("T32", source), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Adding source to a sequence in the request was failed."));

    // Either of the flags 16 and 32 is enough for mirror, and mirror clears local_names whatever
    // the remote is. With flag 16 T12 is true and T8, T7 and T11 are false; with neither flag T12
    // is false, T11 is true, and T8 and T7 are true only if the remote isn't Windows.
    const bool mirror = o.has_flags(16) || o.has_flags(32);
    const bool local_names = !remote_is_windows_ && !mirror;
    request->set_bool("T125", o.has_flags(8));
    request->set_bool("T6", true);
    request->set_bool("T12", mirror);
    request->set_bool("T8", local_names);
    request->set_bool("T7", local_names);
    request->set_bool("T11", !mirror);
    request->set_bool("T9", false);
    request->set_bool("T126", o.has_mode_flags(1));
    request->set_bool("T127", o.has_mode_flags(2));
    request->set_bool("T128", true);
    request->set_bool("T129", true);
    request->set_bool("T130", !o.has_mode_flags(4));
    // A negative value leaves the field out, while 0 is sent as a real value. The test has to come
    // before the cast, which would turn -1 into 18446744073709551615. value_4 below follows the
    // same rule.
    if (o.value_3 >= 0)
        request->set_u64("T133", static_cast<std::uint64_t>(o.value_3));
    request->set_bool("T140", o.has_mode_flags(8));
    if (o.value_4 >= 0)
        request->set_u64("T138", static_cast<std::uint64_t>(o.value_4));
    request->set_u32("T3", 22);
    request->set_bool("T13", o.has_flags(64));
    request->set_bool("T14", o.has_flags(128));
    request->set_u32("T2", o.has_flags(1) ? 11 : 12);
    request->set_bool("T22", false);
    if (!o.resume_info_path.empty()) {
        set_or_fail(request->set_text("T20", o.resume_info_path),
                    QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Adding resume_info_path in the request was failed."));
        request->set_bool("T19", true);
    }
    request->set_bool("T124", o.has_flags(4));
    request->set_bool("T25", o.has_flags(256));
    create_on_proxy(std::move(request));
}

// ---- event queue -------------------------------------------------------------

void ZrpTerminalProxyClientTransfer::queue_event(EventPtr event)
{
    // Byte counts may arrive many times a second; the view shows them at
    // most every 75 ms anyway. So after one has woken the worker, those of
    // the next 75 ms only join the queue instead of waking it each; the
    // next event that wakes it, or its next idle step, takes them along.
    const bool progress = is_progress(*event);
    bool wake_worker = true;
    {
        std::lock_guard lock(lock_);
        queue_.push_back(std::move(event));
        // With counts at 0, 30 and 80 ms the first wakes the worker and holds until 75, the second
        // only joins the queue, and the third wakes it again and holds until 155. Other events
        // wake it without touching the hold.
        if (progress) {
            const auto now = std::chrono::steady_clock::now();
            if (now < progress_hold_until_)
                wake_worker = false;
            else
                progress_hold_until_ = now + kProgressHold;
        }
    }
    if (wake_worker)
        signal_.notify_all();
}

// Hands the assembled event to the queue and leaves under_construction_ empty, which is what lets
// notify_uint32() take the next uint32 as the start of a new event.
void ZrpTerminalProxyClientTransfer::complete_event()
{
    EventPtr event(under_construction_.release());
    queue_event(std::move(event));
}

ZrpTerminalProxyClientTransfer::EventPtr ZrpTerminalProxyClientTransfer::take_event(
    const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock lock(lock_);
    if (queue_.empty() && deadline != nullptr) {
        // wake() queues nothing, so the wait also watches its counter; with the queue as the only
        // condition, a notify from wake() would just send the worker back to sleep.
        const std::uint64_t seen = wakes_;
        // Byte counts queued during a hold do not signal; the next event
        // or the next idle step (a second at most after handled events)
        // takes them along.
        signal_.wait_until(lock, *deadline, [&] { return !queue_.empty() || wakes_ != seen; });
    }
    if (queue_.empty())
        return nullptr;
    EventPtr event = std::move(queue_.front());
    queue_.pop_front();
    // Byte counts that follow each other belong to one file (a file's counts
    // lie between its start and its end): they reach the handler as one sum,
    // so that a worker woken for several crosses to the view once.
    if (is_progress(*event)) {
        // Queued counts of 4096 and 8192 followed by a file's end come out as one event of 12288,
        // and the end stays at the front for the next call. Adding up across other events would
        // move bytes past a file's start or end.
        while (!queue_.empty() && is_progress(*queue_.front())) {
            event->first_value += queue_.front()->first_value;
            queue_.pop_front();
        }
    }
    return event;
}

std::size_t ZrpTerminalProxyClientTransfer::queued_events()
{
    std::lock_guard lock(lock_);
    return queue_.size();
}

// Gets the worker out of its wait although nothing is queued, and lets askers look at their stop
// flag again. The counter stays different from wakes_at_idle_ until the next idle step, so a wake
// that comes while the worker is busy in a handler still shortens its next wait.
void ZrpTerminalProxyClientTransfer::wake()
{
    {
        std::lock_guard lock(lock_);
        ++wakes_;
    }
    signal_.notify_all();
    wake_confirm_waiters();
}

std::chrono::steady_clock::time_point ZrpTerminalProxyClientTransfer::wait_deadline()
{
    const auto now = std::chrono::steady_clock::now();
    bool woken = false;
    {
        std::lock_guard lock(lock_);
        woken = wakes_ != wakes_at_idle_;
    }
    // An end, an abort or a wake (a stop request) is under way: its idle
    // step is due 32 ms after the last tick.
    const std::uint32_t tick = platform::tick_count();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32.
    const std::uint32_t since = tick - last_pump_tick_;
    // 10 ms after the last tick this gives 22 ms from now; from 32 ms on the step is overdue and
    // the deadline is now, so the wait ends at once.
    const auto idle_due = since >= kIdleCheckMs ? now : now + std::chrono::milliseconds(kIdleCheckMs - since);
    if (completed_ || failed_ || abort_performed_ || woken)
        return idle_due;
    if (handled_since_idle_) {
        const std::uint32_t since_idle = tick - last_idle_tick_;
        const auto look_due = since_idle >= kStopLookMs ? now : now + std::chrono::milliseconds(kStopLookMs - since_idle);
        // The later of the two counts, since the nearer one would bring a look after every short
        // pause between events. 5 ms after the last tick and 400 ms after the last idle step they
        // lie 27 and 600 ms ahead, so the worker may sleep 600.
        return std::max(idle_due, look_due);
    }
    return now + kSilentStep;
}

// ---- event pump ----------------------------------------------------------------

void ZrpTerminalProxyClientTransfer::pump_evt(bool& completed, bool& failed, bool& aborted)
{
    // What the proxy sent before a thread of the handler ended is still
    // handled; the end is reported once nothing of it is left.
    EventPtr event = take_event(nullptr);
    if (!event) {
        check_errors();
        const auto deadline = wait_deadline();
        event = take_event(&deadline);
    }
    const std::uint32_t tick = platform::tick_count();
    // Needs both an empty step and a last event at least 1000 ms old: an empty step 400 ms after
    // an event isn't silent.
    last_step_silent_ = !event && tick - last_event_tick_ >= kSilentMs;
    if (event) {
        last_event_tick_ = tick;
        handled_since_idle_ = true;
        handle_evt(*event, completed, failed);
        return;
    }
    const std::uint32_t now = platform::tick_count();
    // A wake can end the wait before the 32 ms are over. This call then returns with nothing done,
    // and since wakes_ still differs from wakes_at_idle_, the next one waits out only the rest.
    if (now - last_pump_tick_ < kIdleCheckMs)
        return;
    last_pump_tick_ = now;
    last_idle_tick_ = now;
    handled_since_idle_ = false;
    {
        // Noted before the stop request is looked at: a wake that comes in later still differs
        // from the noted count and brings another idle step soon. Noted afterwards, a request made
        // between the look and the note would have to wait for a later deadline.
        std::lock_guard lock(lock_);
        wakes_at_idle_ = wakes_;
    }
    handle_abort(aborted);
    // An abort performed in this step wins: completed and failed stay as they are, even if the
    // proxy's end has already come in.
    if (!aborted) {
        if (completed_)
            completed = true;
        if (failed_)
            failed = true;
    }
}

void ZrpTerminalProxyClientTransfer::handle_evt(Event& event, bool& completed, bool& failed)
{
    const std::uint8_t c = event.command_code;
    const std::uint8_t f = event.flags;
    if (is_operation_command(c)) {
        switch (f) {
        case ev::files_accepted: {
            QStringList names;
            for (const std::u16string& name : event.names)
                names << qt(name);
            transfer_handler_->filesAccepted(static_cast<qint64>(event.first_value),
                                             static_cast<qint64>(event.second_value), event.third_value, names);
            break;
        }
        case ev::directories_accepted:
            transfer_handler_->filesAcceptedDir(event.first_value, event.second_value);
            break;
        case ev::listed:
            transfer_handler_->listed(static_cast<qint64>(event.first_value), static_cast<qint64>(event.second_value));
            break;
        case ev::record_path:
            transfer_handler_->recordingPathNotified(qt(event.path));
            break;
        default:
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Unknown event on transfer."));
        }
        // Taken after the handler has returned, so that the 32 ms to the next idle step start then
        // and the time spent in the handler doesn't count towards them.
        last_pump_tick_ = platform::tick_count();
        return;
    }
    if (!is_file_command(c))
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Unknown event on transfer."));
    switch (f) {
    case ev::file_transfer_started:
        transfer_handler_->transferStarted(qt(event.path), static_cast<qint64>(event.first_value));
        last_pump_tick_ = platform::tick_count();
        break;
    case ev::file_transfer_ended:
        transfer_handler_->transferCompleted(qt(event.path));
        last_pump_tick_ = platform::tick_count();
        break;
    case ev::bytes_transferred:
        transfer_handler_->dataTransferred(static_cast<qint64>(event.first_value));
        last_pump_tick_ = platform::tick_count();
        break;
    case ev::operation_completed:
        // completed_ remembers the end, which is reported at once only if nothing else is queued.
        // Otherwise the remaining events are handled first and a later idle step reports it.
        // operation_failed works the same way with failed_.
        completed_ = true;
        if (queued_events() == 0)
            completed = true;
        break;
    case ev::operation_failed:
        failed_ = true;
        if (queued_events() == 0)
            failed = true;
        break;
    case ev::file_failed:
        if (zrptpipc::reason::is_error(event.reason))
            transfer_handler_->transferFailed(qt(event.path), event.reason);
        else
            log_debug("vtd::zrptpc::transfer::handle_evt_file_failed skipped [reason_is_no_error].");
        break;
    case ev::overwrite_confirmation:
        handle_evt_confirm_ow(event);
        break;
    case ev::file_confirmation:
        handle_evt_confirm_ff(event);
        break;
    default:
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Unknown event on transfer."));
    }
}

// Asks through client_ and publishes the answer to the waiting thread. An exception must not leave
// here, as the asker would go on waiting without an answer; it counts as no, and to_all is cleared
// because the call may have set it before it threw.
void ZrpTerminalProxyClientTransfer::handle_evt_confirm_ow(Event& event)
{
    bool to_all = false;
    bool yes = false;
    try {
        yes = client_->handle_ow_confirm(*transfer_handler_, event.path, event.first_value, event.source_time,
                                         event.target_path, event.second_value, event.target_time,
                                         event.destination_path, to_all);
    } catch (...) {
        yes = false;
        to_all = false;
    }
    {
        std::lock_guard lock(lock_);
        event.answer = yes;
        event.to_all = to_all;
        // Stored last and with release order: wait_for_ow_confirm_response() reads answered
        // without lock_, and its acquire load vouches only for what was written before this store.
        // Holding lock_ keeps the store from falling between an asker's check and its sleep.
        event.answered.store(true, std::memory_order_release);
    }
    answer_signal_.notify_all();
    log_debug("vtd::zrptpc::transfer::handle_evt_confirm_ow done (yes=%d to_all=%d).", yes ? 1 : 0, to_all ? 1 : 0);
}

void ZrpTerminalProxyClientTransfer::handle_evt_confirm_ff(Event& event)
{
    bool passed = false;
    try {
        passed = client_->handle_ff_confirm(*transfer_handler_, event.source_index, event.path,
                                            event.source_is_directory, event.first_value, event.source_time,
                                            event.target_found, event.target_path, event.target_is_directory,
                                            event.second_value, event.target_time, event.destination_path);
    } catch (...) {
        passed = false;
    }
    {
        std::lock_guard lock(lock_);
        event.answer = passed;
        event.answered.store(true, std::memory_order_release);
    }
    answer_signal_.notify_all();
    log_debug("vtd::zrptpc::transfer::handle_evt_confirm_ff done (passed=%d).", passed ? 1 : 0);
}

void ZrpTerminalProxyClientTransfer::handle_abort(bool& aborted)
{
    if (abort_performed_ || !transfer_handler_->is_stop_requested())
        return;
    log_debug("vtd::zrptpc::transfer::handle_abort cancel_found.");
    // Set before on_abort(), so that an abort that throws isn't tried a second time. From here on
    // wait_deadline() also keeps to the short 32 ms wait.
    abort_performed_ = true;
    try {
        on_abort(zrptpipc::reason::terminated_by_user, true);
    } catch (...) {
        log_debug("vtd::zrptpc::transfer::handle_abort skipped [exception].");
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Abort of file transfer was failed."));
    }
    aborted = true;
}

// ---- confirmations, dispatcher side ------------------------------------------------

std::uint16_t ZrpTerminalProxyClientTransfer::push_ow_confirm_requested(
    const std::u16string& source_path, std::uint64_t source_size, const std::tm& source_time,
    const std::u16string& target_path, std::uint64_t target_size, const std::tm& target_time,
    const std::u16string& destination_path, EventPtr& event)
{
    return queue_question(new_question(ev::overwrite_confirmation, source_path, source_size, source_time, target_path, target_size,
                                       target_time, destination_path),
                          event);
}

std::uint16_t ZrpTerminalProxyClientTransfer::push_file_confirm_requested(
    std::uint32_t source_index, const std::u16string& source_path, bool source_is_directory,
    std::uint64_t source_size, const std::tm& source_time, bool target_found, const std::u16string& target_path,
    bool target_is_directory, std::uint64_t target_size, const std::tm& target_time,
    const std::u16string& destination_path, EventPtr& event)
{
    EventPtr question = new_question(ev::file_confirmation, source_path, source_size, source_time, target_path, target_size,
                                     target_time, destination_path);
    if (question) {
        // Filled in before the event is queued, because from then on the worker may read these
        // fields, and it does so without lock_.
        question->source_index = source_index;
        question->source_is_directory = source_is_directory;
        question->target_found = target_found;
        question->target_is_directory = target_is_directory;
    }
    return queue_question(std::move(question), event);
}

std::uint16_t ZrpTerminalProxyClientTransfer::queue_question(EventPtr question, EventPtr& event)
{
    if (!question)
        return code::failure;
    // The asker's reference is set first, as the move below empties question. Both sides then
    // share one event, so the asker can still read the answer after the worker has dropped its own
    // reference.
    event = question;
    queue_event(std::move(question));
    return code::success;
}

// Asks once and doesn't block: code::busy until the answer is there, and yes and to_all are
// written only with code::success. The sleeping is done by await_confirm_answer().
std::uint16_t ZrpTerminalProxyClientTransfer::wait_for_ow_confirm_response(const EventPtr& event, bool& yes,
                                                                           bool& to_all)
{
    if (!event)
        return code::failure;
    if (!event->answered.load(std::memory_order_acquire))
        return code::busy;
    yes = event->answer;
    to_all = event->to_all;
    return code::success;
}

std::uint16_t ZrpTerminalProxyClientTransfer::wait_for_file_confirm_response(const EventPtr& event, bool& passed)
{
    if (!event)
        return code::failure;
    if (!event->answered.load(std::memory_order_acquire))
        return code::busy;
    passed = event->answer;
    return code::success;
}

// Sleeps until the event is answered or stop is set. It doesn't tell which, so the caller has to
// look at both afterwards. Whoever sets stop must do so before calling wake_confirm_waiters() or
// wake().
void ZrpTerminalProxyClientTransfer::await_confirm_answer(const EventPtr& event, const std::atomic<bool>& stop)
{
    if (!event)
        return;
    std::unique_lock lock(lock_);
    answer_signal_.wait(lock, [&] { return event->answered.load(std::memory_order_acquire) || stop.load(); });
}

// The stop flag isn't guarded by lock_. Taking the lock once, with nothing to do under it, lets an
// asker that has just seen stop unset enter its sleep, where the notify reaches it; without this
// the signal could fall in between and be lost.
void ZrpTerminalProxyClientTransfer::wake_confirm_waiters()
{
    { std::lock_guard lock(lock_); }
    answer_signal_.notify_all();
}

// Takes back a question that is still queued, found by identity and not by content. If the worker
// already has it, nothing is found and the handler is asked all the same; the shared reference
// keeps the event alive for that answer.
void ZrpTerminalProxyClientTransfer::withdraw_confirm(const EventPtr& event)
{
    std::lock_guard lock(lock_);
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (*it == event) {
            queue_.erase(it);
            return;
        }
    }
}

// Answers no to the questions still queued, so that their askers stop waiting without the handler
// being asked. A question the worker has already taken isn't found here and gets its answer from
// handle_evt_confirm_ow() or handle_evt_confirm_ff(). Other events stay in the queue.
void ZrpTerminalProxyClientTransfer::answer_pending_confirmations()
{
    bool any = false;
    {
        std::lock_guard lock(lock_);
        for (auto it = queue_.begin(); it != queue_.end();) {
            if ((*it)->is_confirmation()) {
                (*it)->answer = false;
                (*it)->to_all = false;
                (*it)->answered.store(true, std::memory_order_release);
                it = queue_.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
    }
    if (any) {
        log_debug("vtd::zrptpc::transfer::on_released confirmations answered no.");
        answer_signal_.notify_all();
    }
}

void ZrpTerminalProxyClientTransfer::on_released()
{
    answer_pending_confirmations();
    ZrpTerminalProxyClientOperation::on_released();
}

// ---- notification decoding (receiver thread) ---------------------------------------

std::uint16_t ZrpTerminalProxyClientTransfer::notify_data(const ZrpTerminalProxyClientDataMessage& message)
{
    // A value carries no name: its meaning follows from its type and from the event under
    // construction, so the order of arrival matters. A started file, for example, comes as a
    // uint32, then its path as a string, then its size as a uint64, which completes the event.
    switch (message.value_kind()) {
    case zrptpipc::value_kind_uint32:
        return notify_uint32(static_cast<std::uint32_t>(message.number));
    case zrptpipc::value_kind_uint64:
        return notify_uint64(message.number);
    case zrptpipc::value_kind_nts:
        return notify_str(message.text);
    default:
        return code::failure;
    }
}

// Starts an event or, while a file_failed event is open, takes its second uint32 as the source
// index. Any other uint32 that arrives before the open event is complete is refused.
// under_construction_ is used without lock_, so the notify_*() calls have to come from one thread
// at a time.
std::uint16_t ZrpTerminalProxyClientTransfer::notify_uint32(std::uint32_t value)
{
    const std::uint8_t c = zrptpipc::event_command_of(value);
    const std::uint8_t f = zrptpipc::event_flags_of(value);
    if (under_construction_) {
        Event& event = *under_construction_;
        if (event.flags == ev::file_failed) {
            event.source_index = value;
            log_debug("vtd::zrptpc::transfer::notify_uint32 file_failed (source_index=%u).", value);
            return code::success;
        }
        log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [unexpected_flags3] (cmd=0x%02X(0x%02X), "
                  "flags=0x%02X(0x%02X)).",
                  event.command_code, c, event.flags, f);
        return code::failure;
    }
    if (c == ev::command_path) {
        log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [unexpected_path].");
        return code::failure;
    }
    if (is_file_command(c)) {
        // The two confirmation flags are not accepted here: questions enter the queue through the
        // push_*_confirm_requested() methods, not as a notification.
        if (f != ev::file_failed && f != ev::operation_failed && f != ev::operation_completed &&
            f != ev::bytes_transferred && f != ev::file_transfer_ended && f != ev::file_transfer_started) {
            log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [unexpected_flags1] (cmd=0x%02X, flags=0x%02X).",
                      c, f);
            return code::failure;
        }
    } else if (is_operation_command(c)) {
        if (f != ev::record_path && f != ev::listed && f != ev::directories_accepted && f != ev::files_accepted) {
            log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [unexpected_flags2] (cmd=0x%02X, flags=0x%02X).",
                      c, f);
            return code::failure;
        }
    } else {
        log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [unexpected_cmd] (cmd=0x%02X, flags=0x%02X).", c, f);
        return code::failure;
    }
    under_construction_.reset(new (std::nothrow) Event(c, f));
    if (!under_construction_) {
        log_debug("vtd::zrptpc::transfer::notify_uint32 skipped [new_event_fail].");
        return code::failure;
    }
    log_debug("vtd::zrptpc::transfer::notify_uint32 event_created (cmd=0x%02X, flags=0x%02X).", c, f);
    // An end carries no further values and is queued at once. A file_failed event takes its reason
    // from the low part of this same uint32 and stays open for the index and the path.
    if (is_file_command(c) && (f == ev::operation_completed || f == ev::operation_failed)) {
        complete_event();
    } else if (is_file_command(c) && f == ev::file_failed) {
        under_construction_->reason = zrptpipc::event_low_of(value);
        log_debug("vtd::zrptpc::transfer::notify_uint32 file_failed (reason=0x%04X).", under_construction_->reason);
    }
    return code::success;
}

// A number that finds no open event, or one whose flags are 0, is dropped with success, whereas
// one that doesn't fit the open event is refused with failure. notify_str() draws the same line.
std::uint16_t ZrpTerminalProxyClientTransfer::notify_uint64(std::uint64_t value)
{
    if (!under_construction_ || under_construction_->flags == 0) {
        log_debug("vtd::zrptpc::transfer::notify_uint64 skipped [unexpected_state_or_flags].");
        return code::success;
    }
    Event& event = *under_construction_;
    if (is_file_command(event.command_code)) {
        if (event.flags == ev::bytes_transferred) {
            event.first_value = value;
            log_debug("vtd::zrptpc::transfer::notify_uint64 payload_bytes=%lld.", static_cast<long long>(value));
            complete_event();
            return code::success;
        }
        if (event.flags == ev::file_transfer_started) {
            event.first_value = value;
            log_debug("vtd::zrptpc::transfer::notify_uint64 file_size=%lld.", static_cast<long long>(value));
            complete_event();
            return code::success;
        }
        log_debug("vtd::zrptpc::transfer::notify_uint64 skipped [unexpected_flags1].");
        return code::failure;
    }
    if (!is_operation_command(event.command_code)) {
        log_debug("vtd::zrptpc::transfer::notify_uint64 skipped [unexpected_path1].");
        return code::failure;
    }
    if (event.flags != ev::listed && event.flags != ev::directories_accepted && event.flags != ev::files_accepted) {
        log_debug("vtd::zrptpc::transfer::notify_uint64 skipped [unexpected_flags2].");
        return code::failure;
    }
    // The numbers are told apart by order of arrival. listed and directories_accepted are complete
    // after two; files_accepted takes a third, the number of names to come, and stays open for
    // them, and a fourth number is refused.
    switch (event.values_received) {
    case 0:
        event.first_value = value;
        break;
    case 1:
        event.second_value = value;
        break;
    case 2:
        if (event.flags == ev::files_accepted) {
            event.third_value = value;
            break;
        }
        [[fallthrough]];
    default:
        log_debug("vtd::zrptpc::transfer::notify_uint64 [unexpected_path2].");
        return code::failure;
    }
    ++event.values_received;
    if (event.flags != ev::files_accepted && event.values_received == 2)
        complete_event();
    return code::success;
}

std::uint16_t ZrpTerminalProxyClientTransfer::notify_str(const std::u16string& text)
{
    if (!under_construction_ || under_construction_->flags == 0) {
        log_debug("vtd::zrptpc::transfer::notify_str skipped [unexpected_state_or_flags].");
        return code::success;
    }
    Event& event = *under_construction_;
    if (is_file_command(event.command_code)) {
        if (event.flags != ev::file_transfer_started && event.flags != ev::file_failed &&
            event.flags != ev::file_transfer_ended) {
            log_debug("vtd::zrptpc::transfer::notify_str skipped [unexpected_flags1].");
            return code::failure;
        }
        event.path = text;
        // A started file still waits for its size; for a failed or ended file the path is the last
        // part.
        if (event.flags != ev::file_transfer_started)
            complete_event();
        return code::success;
    }
    if (!is_operation_command(event.command_code)) {
        log_debug("vtd::zrptpc::transfer::notify_str skipped [unexpected_path].");
        return code::failure;
    }
    if (event.flags == ev::record_path) {
        event.path = text;
        complete_event();
        return code::success;
    }
    if (event.flags != ev::files_accepted) {
        log_debug("vtd::zrptpc::transfer::notify_str skipped [unexpected_flags2].");
        return code::failure;
    }
    event.names.push_back(text);
    // With a third_value of 2 the first name leaves the event open and the second completes it, so
    // the numbers have to arrive before the names.
    if (event.names.size() >= event.third_value)
        complete_event();
    return code::success;
}

}  // namespace zrptpc
