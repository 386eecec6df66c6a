/*
 * Runs a listing as an operation on the proxy and turns the data messages it sends back into
 * lines. The create request is sent once; after that notify_data builds one item at a time in
 * under_assembly_ and complete_message moves the finished item to completed_. read_line takes
 * items from that queue, passes over those without a line and stops at an end code. The queue and
 * the wake count are shared under lock_, but under_assembly_ is also used without it, so
 * notify_data must not run on two threads at once.
 */
#include "zrptpc/ZrpTerminalProxyClientListRaw.h"

#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientListRawMessage.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/events.h"

#include <chrono>
#include <new>

namespace zrptpc {

namespace item = zrptpipc::listing_event;

namespace {

// The longest single wait for an item, so that a reader gets control back regularly even when the
// proxy falls silent.
constexpr auto kSilentWait = std::chrono::milliseconds(100);

}  // namespace

ZrpTerminalProxyClientListRaw::ZrpTerminalProxyClientListRaw(ZrpTerminalProxyClientHandler* handler,
                                                             const fs::VtfsZrpSessionConfiguration* configuration,
                                                             std::uint16_t term_id, const std::u16string& path,
                                                             const std::u16string& options, bool probe)
    : ZrpTerminalProxyClientOperation(handler, configuration, term_id), path_(path), options_(options), probe_(probe)
{
}

ZrpTerminalProxyClientListRaw::~ZrpTerminalProxyClientListRaw() = default;

ZrpTerminalProxyClientListRaw* ZrpTerminalProxyClientListRaw::create_obj(
    ZrpTerminalProxyClientHandler* handler, const fs::VtfsZrpSessionConfiguration* configuration,
    std::uint16_t term_id, const std::u16string& path, const std::u16string& options, bool probe)
{
    auto* op = new (std::nothrow) ZrpTerminalProxyClientListRaw(handler, configuration, term_id, path, options, probe);
    if (op == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating a listing operation was failed."));
    try {
        op->create_sequence();
    } catch (...) {
        // The object is deleted directly, not through release(), which would send commands for an
        // operation the proxy may not have created.
        delete op;
        throw;
    }
    return op;
}

// create_on_proxy has to come last: it gives the request away, so the common options and the
// arguments of the listing must be in it by then. An empty path or option text is left out instead
// of being sent as an empty string.
void ZrpTerminalProxyClientListRaw::create_sequence()
{
    std::unique_ptr<Message> request = Message::create_request(zrptpipc::cmd::operation::create::listraw);
    if (!request)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request of operation to create ls was failed."));
    setup(request.get(), false, false, false, std::u16string(), false);
    if (!path_.empty() && !request->append_text("L3", path_))
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Adding a directory name to a sequence in the request was failed."));
    if (!options_.empty() && !request->set_text("L2", options_))
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting an option to the request was failed."));
    request->set_bool("L1", probe_);
    create_on_proxy(std::move(request));
}

bool ZrpTerminalProxyClientListRaw::start()
{
    return ZrpTerminalProxyClientOperation::start();
}

// Moving the item out leaves under_assembly_ null, which is what makes notify_data treat the next
// uint32 as the start of a new item.
void ZrpTerminalProxyClientListRaw::complete_message()
{
    {
        // This is the listing's own lock_; it hides the one with which the base class guards its
        // reference count.
        std::lock_guard lock(lock_);
        completed_.push_back(std::move(under_assembly_));
    }
    signal_.notify_all();
}

// Works as a state machine over the kind of each value. A uint32 opens an item; one with the texts
// flag then accepts a second uint32 and a uint16 once each, and its second string completes it,
// while a line item is completed by its first non-empty string. A value that does not fit the
// current state returns code::failure and leaves the item unchanged.
std::uint16_t ZrpTerminalProxyClientListRaw::notify_data(const ZrpTerminalProxyClientDataMessage& message)
{
    switch (message.value_kind()) {
    case zrptpipc::value_kind_uint32: {
        const auto value = static_cast<std::uint32_t>(message.number);
        if (!under_assembly_) {
            // With no item open, a number of another event command is accepted and dropped, so it
            // does not count as a failure.
            if (zrptpipc::event_command_of(value) != item::command_item)
                return code::success;
            under_assembly_.reset(new (std::nothrow) ZrpTerminalProxyClientListRawMessage);
            if (!under_assembly_)
                return code::memory_short;
            // The shift keeps the upper half: 0x00120034 would give flags 0x0012 and a flag byte
            // of 0x12.
            under_assembly_->flags = value >> 16;
            const std::uint8_t f = under_assembly_->flag_byte();
            if (f & item::end_code)
                under_assembly_->end_code = zrptpipc::event_low_of(value);
            // Items with one of these flags are complete with their first number; the others stay
            // open for the values that follow.
            if (f & (item::passed_over_80 | item::ending | item::end_code | item::passed_over_20))
                complete_message();
            return code::success;
        }
        if (!(under_assembly_->flag_byte() & item::texts) || under_assembly_->second_value_set)
            return code::failure;
        under_assembly_->second_value = value;
        under_assembly_->second_value_set = true;
        return code::success;
    }
    case zrptpipc::value_kind_uint16:
        if (!under_assembly_ || !(under_assembly_->flag_byte() & item::texts) || under_assembly_->value_set)
            return code::failure;
        under_assembly_->value = static_cast<std::uint16_t>(message.number);
        under_assembly_->value_set = true;
        return code::success;
    case zrptpipc::value_kind_nts: {
        if (!under_assembly_)
            return code::failure;
        ZrpTerminalProxyClientListRawMessage& m = *under_assembly_;
        const std::uint8_t f = m.flag_byte();
        if (f & item::texts) {
            if (m.first_text.empty()) {
                // An empty first_text means that the first string is still awaited, so an empty
                // string cannot be recorded as the first one. The strings "", "a", "b" give
                // first_text "a" and second_text "b".
                if (message.text.empty())
                    return code::success;
                m.first_text = message.text;
            } else {
                m.second_text = message.text;
                complete_message();
            }
            return code::success;
        }
        if ((f & item::line) && !message.text.empty()) {
            m.line = message.text;
            complete_message();
            return code::success;
        }
        return code::failure;
    }
    default:
        return code::failure;
    }
}

std::unique_ptr<ZrpTerminalProxyClientListRawMessage> ZrpTerminalProxyClientListRaw::next_message()
{
    std::unique_lock lock(lock_);
    // After the shutdown there is no wait, but items already queued are still handed out.
    if (completed_.empty() && !is_shut_down()) {
        // Each completed item and each wake signals.
        const std::uint64_t seen = wakes_;
        // Comparing with the count read on entry needs no flag to be reset, and a wake from before
        // this call does not cut the wait short.
        signal_.wait_for(lock, kSilentWait, [&] { return !completed_.empty() || wakes_ != seen; });
    }
    if (completed_.empty())
        return nullptr;
    auto message = std::move(completed_.front());
    completed_.pop_front();
    return message;
}

// Returns true with either a line or none_waiting set, and false once the listing has ended.
// none_waiting is not cleared here, so the caller must reset it before each call; line keeps its
// old content when nothing was waiting.
bool ZrpTerminalProxyClientListRaw::read_line(std::u16string& line, bool& none_waiting)
{
    if (ended_)
        return false;
    for (;;) {
        std::unique_ptr<ZrpTerminalProxyClientListRawMessage> message;
        try {
            message = next_message();
        } catch (...) {
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Parsing a line text of ls result was failed."));
        }
        if (!message) {
            none_waiting = true;
            return true;
        }
        switch (message->flag_byte()) {
        // These items hold no line, so the loop fetches the next one. Each fetch may wait again,
        // so one call can last longer than kSilentWait.
        case item::passed_over_20:
        case item::texts:
        case item::passed_over_80:
            continue;
        case item::end_code:
            exit_status_ = message->end_code;
            ended_ = true;
            // Tells a received end code of 0 from the initial 0 in exit_status_.
            exit_status_reported_ = true;
            return false;
        case item::line:
            line = message->line;
            // Removes one newline at most: "a\n" becomes "a", "a\n\n" becomes "a\n", and a
            // carriage return stays.
            if (!line.empty() && line.back() == u'\n')
                line.pop_back();
            return true;
        // The whole byte is compared here, while notify_data tests single bits, so a byte with
        // several flags set also ends up here. The listing then ends with no exit status reported.
        default:
            ended_ = true;
            return false;
        }
    }
}

void ZrpTerminalProxyClientListRaw::wake()
{
    {
        std::lock_guard lock(lock_);
        // Counting under lock_ keeps a wake from slipping in between the reader's test of its
        // condition and its going to sleep.
        ++wakes_;
    }
    signal_.notify_all();
}

}  // namespace zrptpc
