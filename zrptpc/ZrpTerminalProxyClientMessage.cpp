/*
 * Puts labelled setters and readers in front of the codec's message record. Each object owns one
 * record that is not null, which is why the members use message_ without testing it. The codec's
 * return codes become a bool, with 0 meaning true, except in get_text and encode, which pass a
 * code on. A request is created by its command id, filled by label and encoded; clear() then gives
 * up the argument values.
 */
#include "zrptpc/ZrpTerminalProxyClientMessage.h"

#include "platform/platform.h"
#include "zrptpipc/cmd/cmd.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/tm.h"

#include <new>

namespace zrptpc {

using zrptpipc::cmd::Kind;

ZrpTerminalProxyClientMessage::ZrpTerminalProxyClientMessage(std::unique_ptr<zrptpipc::cmd::Message> message)
    : message_(std::move(message))
{
}

ZrpTerminalProxyClientMessage::~ZrpTerminalProxyClientMessage() = default;

// Objects are constructed here and nowhere else, because the constructor is private, and the test
// for null is what keeps message_ valid in all other members. When memory is short the result is
// null too, and the record is freed along with the parameter.
std::unique_ptr<ZrpTerminalProxyClientMessage> ZrpTerminalProxyClientMessage::wrap(
    std::unique_ptr<zrptpipc::cmd::Message> message)
{
    if (!message)
        return nullptr;
    return std::unique_ptr<ZrpTerminalProxyClientMessage>(new (std::nothrow)
                                                              ZrpTerminalProxyClientMessage(std::move(message)));
}

// A null from the codec needs no test here, since wrap passes it on as null.
std::unique_ptr<ZrpTerminalProxyClientMessage> ZrpTerminalProxyClientMessage::create_request(std::uint32_t command_id)
{
    return wrap(zrptpipc::cmd::Message::request(command_id));
}

std::unique_ptr<ZrpTerminalProxyClientMessage> ZrpTerminalProxyClientMessage::create_response(std::uint32_t command_id)
{
    return wrap(zrptpipc::cmd::Message::response(command_id));
}

bool ZrpTerminalProxyClientMessage::is_request() const
{
    return message_->kind() == Kind::request;
}

std::uint32_t ZrpTerminalProxyClientMessage::command_id() const
{
    return message_->id();
}

std::uint16_t ZrpTerminalProxyClientMessage::sequence_number() const
{
    return message_->sequence();
}

void ZrpTerminalProxyClientMessage::set_sequence_number(std::uint16_t seq)
{
    message_->set_sequence(seq);
}

std::uint16_t ZrpTerminalProxyClientMessage::result() const
{
    return message_->result();
}

void ZrpTerminalProxyClientMessage::set_result(std::uint16_t result)
{
    message_->set_result(result);
}

std::uint16_t ZrpTerminalProxyClientMessage::term_id() const
{
    return message_->term_id();
}

void ZrpTerminalProxyClientMessage::set_term_id(std::uint16_t term_id)
{
    message_->set_term_id(term_id);
}

std::uint16_t ZrpTerminalProxyClientMessage::op_id() const
{
    return message_->op_id();
}

void ZrpTerminalProxyClientMessage::set_op_id(std::uint16_t op_id)
{
    message_->set_op_id(op_id);
}

bool ZrpTerminalProxyClientMessage::set_bool(std::string_view name, bool value)
{
    return message_->set_bool(name, value) == 0;
}

bool ZrpTerminalProxyClientMessage::set_u8(std::string_view name, std::uint8_t value)
{
    return message_->set_uint8(name, value) == 0;
}

bool ZrpTerminalProxyClientMessage::set_u16(std::string_view name, std::uint16_t value)
{
    return message_->set_uint16(name, value) == 0;
}

bool ZrpTerminalProxyClientMessage::set_u32(std::string_view name, std::uint32_t value)
{
    return message_->set_uint32(name, value) == 0;
}

bool ZrpTerminalProxyClientMessage::set_u64(std::string_view name, std::uint64_t value)
{
    return message_->set_uint64(name, value) == 0;
}

bool ZrpTerminalProxyClientMessage::set_text(std::string_view name, std::u16string_view text)
{
    return message_->set_nts(name, text) == 0;
}

// Stops at the first element that cannot be stored and does not take back the earlier ones, so a
// message should not be sent after false. An empty span returns true without the label being
// looked up, so a wrong label goes unnoticed then.
bool ZrpTerminalProxyClientMessage::set_u16_sequence(std::string_view name, std::span<const std::uint16_t> values)
{
    for (std::uint16_t value : values)
        if (message_->append_uint16(name, value) != 0)
            return false;
    return true;
}

bool ZrpTerminalProxyClientMessage::set_text_sequence(std::string_view name, std::span<const std::u16string> values)
{
    for (const std::u16string& value : values)
        if (message_->append_nts(name, value) != 0)
            return false;
    return true;
}

// The argument is marked present only after the element has been stored, so a failed append does
// not announce a sequence.
bool ZrpTerminalProxyClientMessage::append_text(std::string_view name, std::u16string_view text)
{
    return message_->append_nts(name, text) == 0 && message_->set_present(name, true) == 0;
}

// The value is reset before anything else, so a caller that ignores the result sees false for an
// absent argument and not a leftover. Presence is tested before the read. The number readers below
// work in the same way, and query_result relies on it for an optional argument.
bool ZrpTerminalProxyClientMessage::get_bool(std::string_view name, bool& value) const
{
    value = false;
    return message_->is_present(name) && message_->get_bool(name, &value) == 0;
}

bool ZrpTerminalProxyClientMessage::get_u8(std::string_view name, std::uint8_t& value) const
{
    value = 0;
    return message_->is_present(name) && message_->get_uint8(name, &value) == 0;
}

bool ZrpTerminalProxyClientMessage::get_u16(std::string_view name, std::uint16_t& value) const
{
    value = 0;
    return message_->is_present(name) && message_->get_uint16(name, &value) == 0;
}

bool ZrpTerminalProxyClientMessage::get_u32(std::string_view name, std::uint32_t& value) const
{
    value = 0;
    return message_->is_present(name) && message_->get_uint32(name, &value) == 0;
}

bool ZrpTerminalProxyClientMessage::get_u64(std::string_view name, std::uint64_t& value) const
{
    value = 0;
    return message_->is_present(name) && message_->get_uint64(name, &value) == 0;
}

// Reads into the codec's own time record and converts it only on success. After a failure the
// value is all zeros, with day 0 of the month, which is not a real date, so the result has to be
// tested.
bool ZrpTerminalProxyClientMessage::get_tm(std::string_view name, std::tm& value) const
{
    value = std::tm{};
    zrptpipc::tm_value tm{};
    if (!message_->is_present(name) || message_->get_tm(name, &tm) != 0)
        return false;
    value = zrptpipc::tm_value_to_tm(tm);
    return true;
}

// Separates a label that yields no string argument, which is an error, from an argument that is
// absent or null, which reads as empty with code 0. The value is cleared first, so no error leaves
// old text behind.
std::uint32_t ZrpTerminalProxyClientMessage::get_text(std::string_view name, std::u16string& value,
                                                      std::uint32_t buffer_units) const
{
    value.clear();
    const auto* arg = message_->arg_as<zrptpipc::data_arg_nts>(name);
    if (arg == nullptr)
        return zrptpipc::error_invalid_parameter;
    if (arg->absent || arg->value == nullptr)
        return 0;
    // The text and its terminator must fit the reader's buffer.
    if (arg->length + 1 > buffer_units) {
        // With the default of 2048 units a length of 2047 still fits (2047 + 1 = 2048), while 2048
        // is refused. The text is not cut short: value stays empty, and the code is also set as
        // the last error.
        platform::set_last_error(zrptpipc::error_insufficient_buffer);
        return zrptpipc::error_insufficient_buffer;
    }
    // Copies by length and not up to a terminator, so null characters inside the text are kept.
    value.assign(arg->value, arg->length);
    return 0;
}

int ZrpTerminalProxyClientMessage::encode(zrptpipc::ipc_filter* filter) const
{
    return zrptpipc::cmd::encode(filter, *message_);
}

// Goes through the arguments alone; the command id, sequence number and result are not touched
// here.
void ZrpTerminalProxyClientMessage::clear()
{
    for (std::size_t i = 0; i < message_->arg_count(); ++i)
        zrptpipc::data_arg_clear(message_->arg(i));
}

}  // namespace zrptpc
