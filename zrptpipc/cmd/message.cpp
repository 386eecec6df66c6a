/*
 * Builds command and data messages and gives access to their arguments by label. For a command, a
 * catalogue lookup supplies the argument specs, and one record is allocated per spec, in the same
 * order, so that a label's index in the specs is also its index in args_. A data message has no
 * spec and wraps a single record handed in by the caller. The typed setters and getters resolve
 * the label, check the record's type id and then pass the value to the record's own function.
 * Failures set the last error and come back as -1 or a null pointer.
 */
#include "zrptpipc/cmd/message.h"

#include <new>
#include <type_traits>

#include "zrptpipc/cmd/arg_equal.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc::cmd {
namespace {

// Trace lines name the family helpers' module of the log format, not this
// file's path.
constexpr const wchar_t* kModule = L"zrptpipc/_impl/cmd";

// These two types are carried by a nested Message instead of a data_arg, so their slot in args_
// stays null.
bool is_embedded(ArgType type) noexcept
{
    return type == ArgType::embedded_request || type == ArgType::embedded_response;
}

// The value kind is derived from the type id, so both sequence encodings are recognised without
// listing their element types.
bool is_sequence(std::uint32_t type_id) noexcept
{
    const std::uint8_t kind = value_kind_of(type_id);
    return kind == value_kind_seq || kind == value_kind_nseq;
}

}  // namespace

Message::Message(Kind kind, const CommandSpec* spec, std::uint32_t id) noexcept : kind_(kind), spec_(spec), id_(id) {}

Message::~Message() = default;

std::unique_ptr<Message> Message::make(Kind kind, std::uint32_t id, std::uint16_t term_id,
                                       std::uint16_t op_id) noexcept
{
    // The spec pointer is kept in the message and later drives arg_specs(), so an id without a
    // catalogue entry must stop here.
    const CommandSpec* spec = find_command(id);
    if (!spec) {
        ZRPTPIPC_FAIL(error_invalid_parameter);
        return nullptr;
    }
    std::unique_ptr<Message> message(new (std::nothrow) Message(kind, spec, id));
    if (!message) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    message->term_id_ = term_id;
    message->op_id_ = op_id;
    // On failure the unique_ptr destroys the half-filled message along with the records already
    // allocated, so callers never see a partial one.
    if (message->allocate_args() != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return nullptr;
    }
    return message;
}

// Fills args_ in step with arg_specs(). Exactly one slot must be added per spec, including
// embedded ones, because arg(name) uses the spec index on args_ without a further bounds check.
int Message::allocate_args() noexcept
{
    const std::span<const ArgSpec> specs = arg_specs();
    try {
        // Reserving up front confines the possible bad_alloc to this block; the insertions below
        // run outside the try in a noexcept function, where a throw would terminate the process.
        args_.reserve(specs.size());
    } catch (const std::bad_alloc&) {
        return ZRPTPIPC_FAIL(error_not_enough_memory);
    }
    for (const ArgSpec& spec : specs) {
        if (is_embedded(spec.type)) {
            // The nested message has no data argument of its own.
            const Kind nested = spec.type == ArgType::embedded_request ? Kind::request : Kind::response;
            // make() calls allocate_args() again for the nested message, so this recursion ends
            // only while the transfer create specs hold no embedded type. There is one embedded_
            // pointer, hence room for one nested message per command. Its term and op ids start at
            // 0.
            embedded_ = make(nested, operation::create::transfer, 0, 0);
            if (!embedded_)
                return ZRPTPIPC_ERROR_TRACE();
            // The null placeholder keeps later arguments aligned: with an embedded spec at index
            // 2, the spec at index 3 still finds its record in args_[3].
            args_.emplace_back(nullptr);
            continue;
        }
        // ArgType enumerators double as the numeric type ids of the records, which is why a plain
        // cast is enough here and why typed() can compare against type_id.
        DataArgPtr arg(data_arg_new(static_cast<std::uint32_t>(spec.type)));
        if (!arg)
            return ZRPTPIPC_ERROR_TRACE();
        args_.push_back(std::move(arg));  // capacity reserved: cannot throw
    }
    return 0;
}

std::unique_ptr<Message> Message::request(std::uint32_t id, std::uint16_t term_id, std::uint16_t op_id) noexcept
{
    return make(Kind::request, id, term_id, op_id);
}

std::unique_ptr<Message> Message::response(std::uint32_t id, std::uint16_t term_id, std::uint16_t op_id) noexcept
{
    return make(Kind::response, id, term_id, op_id);
}

std::unique_ptr<Message> Message::response_to(const Message& request) noexcept
{
    std::unique_ptr<Message> message = make(Kind::response, request.id_, request.term_id_, request.op_id_);
    // The sequence is the one echoed field that make() does not take, so it is copied separately,
    // and only if the message was created.
    if (message)
        message->sequence_ = request.sequence_;
    return message;
}

// Takes ownership of the record, which is released on the failure paths too. With no spec,
// arg_specs() is empty and lookups by label have nothing to match; the record is reached by index
// 0. The message id is the record's type id.
std::unique_ptr<Message> Message::data(DataArgPtr arg) noexcept
{
    if (!arg) {
        ZRPTPIPC_FAIL(error_invalid_parameter);
        return nullptr;
    }
    std::unique_ptr<Message> message(new (std::nothrow) Message(Kind::data, nullptr, arg->type_id));
    if (!message) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    // The ids must be read before the record is moved into args_, since arg is null afterwards.
    message->term_id_ = arg->term_id;
    message->op_id_ = arg->op_id;
    try {
        message->args_.push_back(std::move(arg));
    } catch (const std::bad_alloc&) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    return message;
}

namespace {

// A data message of one present value set by the record's own setter.
template <class Record, class Value>
std::unique_ptr<Message> data_of(std::uint16_t term_id, std::uint16_t op_id, const Value& value,
                                 int (*set)(Record*, Value)) noexcept
{
    DataArgPtr arg(data_arg_new(record_type<Record>::id));
    if (!arg || set(static_cast<Record*>(arg.get()), value) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return nullptr;
    }
    // The ids go onto the record first because Message::data copies its header fields from there.
    arg->term_id = term_id;
    arg->op_id = op_id;
    return Message::data(std::move(arg));
}

}  // namespace

std::unique_ptr<Message> Message::data_uint16(std::uint16_t term_id, std::uint16_t op_id,
                                              std::uint16_t value) noexcept
{
    return data_of<data_arg_uint16, std::uint16_t>(term_id, op_id, value, data_arg_uint16_set);
}

std::unique_ptr<Message> Message::data_uint32(std::uint16_t term_id, std::uint16_t op_id,
                                              std::uint32_t value) noexcept
{
    return data_of<data_arg_uint32, std::uint32_t>(term_id, op_id, value, data_arg_uint32_set);
}

std::unique_ptr<Message> Message::data_uint64(std::uint16_t term_id, std::uint16_t op_id,
                                              std::uint64_t value) noexcept
{
    return data_of<data_arg_uint64, std::uint64_t>(term_id, op_id, value, data_arg_uint64_set);
}

std::unique_ptr<Message> Message::data_nts(std::uint16_t term_id, std::uint16_t op_id,
                                           std::u16string_view text) noexcept
{
    return data_of<data_arg_nts, std::u16string_view>(term_id, op_id, text, data_arg_nts_set);
}

// A data message holds the term id twice, in the header and in its record, and both must agree.
// front() is valid because data() returns a message only after storing its record.
void Message::set_term_id(std::uint16_t term_id) noexcept
{
    term_id_ = term_id;
    if (kind_ == Kind::data)
        args_.front()->term_id = term_id;
}

// Keeps the record's op id in step with the header, as set_term_id does for the term id.
void Message::set_op_id(std::uint16_t op_id) noexcept
{
    op_id_ = op_id;
    if (kind_ == Kind::data)
        args_.front()->op_id = op_id;
}

// Draws the next number from the filter into this message, so each call uses one up; call it once
// per message to be sent.
int Message::take_sequence(ipc_filter* filter) noexcept
{
    ZRPTPIPC_TRY(ipc_filter_next_seq(filter, &sequence_));
    return 0;
}

std::span<const ArgSpec> Message::arg_specs() const noexcept
{
    return spec_ ? arguments(*spec_, kind_) : std::span<const ArgSpec>();
}

// Null means either an index past the end or the slot of an embedded message.
data_arg* Message::arg(std::size_t index) const noexcept
{
    return index < args_.size() ? args_[index].get() : nullptr;
}

// Relies on args_ being parallel to the specs. An embedded argument has a label but yields null,
// the same result as an unknown label.
data_arg* Message::arg(std::string_view name) const noexcept
{
    const int index = find_argument(arg_specs(), name);
    return index < 0 ? nullptr : args_[static_cast<std::size_t>(index)].get();
}

// The type check is what makes the downcast to a concrete record valid. Unknown label, embedded
// slot and wrong type all give the same error, so a caller cannot tell them apart by code.
data_arg* Message::typed(std::string_view name, std::uint32_t type_id) const noexcept
{
    data_arg* a = arg(name);
    if (!a || a->type_id != type_id) {
        ZRPTPIPC_FAIL(error_invalid_parameter);
        return nullptr;
    }
    return a;
}

namespace {

// Hands `value` to the record's own setter or getter, whose failure is passed
// up with a trace line; a missing record was traced by typed() already.
template <class Record, class Value>
int hand_over(Record* record, int (*call)(Record*, Value), std::type_identity_t<Value> value) noexcept
{
    // Value is deduced from the function pointer alone, because type_identity_t takes the argument
    // out of deduction; the value then converts to what the record's function expects. A null
    // record returns at once, leaving the error set by typed() in place.
    if (!record)
        return -1;
    ZRPTPIPC_TRY(call(record, value));
    return 0;
}

}  // namespace

int Message::set_bool(std::string_view name, bool value) noexcept
{
    return hand_over(typed_as<data_arg_bool>(name), data_arg_bool_set, value);
}

int Message::set_uint8(std::string_view name, std::uint8_t value) noexcept
{
    return hand_over(typed_as<data_arg_uint8>(name), data_arg_uint8_set, value);
}

int Message::set_uint16(std::string_view name, std::uint16_t value) noexcept
{
    return hand_over(typed_as<data_arg_uint16>(name), data_arg_uint16_set, value);
}

int Message::set_uint32(std::string_view name, std::uint32_t value) noexcept
{
    return hand_over(typed_as<data_arg_uint32>(name), data_arg_uint32_set, value);
}

int Message::set_uint64(std::string_view name, std::uint64_t value) noexcept
{
    return hand_over(typed_as<data_arg_uint64>(name), data_arg_uint64_set, value);
}

int Message::set_nts(std::string_view name, std::u16string_view text) noexcept
{
    return hand_over<data_arg_nts, std::u16string_view>(typed_as<data_arg_nts>(name), data_arg_nts_set, text);
}

int Message::set_tm(std::string_view name, const tm_value& value) noexcept
{
    return hand_over(typed_as<data_arg_tm>(name), data_arg_tm_set, value);
}

// Accepts only a uint16 sequence; a label naming a single uint16 fails the type check, just as
// set_uint16 fails on a sequence.
int Message::append_uint16(std::string_view name, std::uint16_t value) noexcept
{
    return hand_over(typed_as<data_arg_seq_uint16>(name), data_arg_seq_uint16_append, value);
}

int Message::append_nts(std::string_view name, std::u16string_view text) noexcept
{
    // Two record types hold strings, so the lookup uses arg() and tests both ids; typed() accepts
    // just one and would report an error on the first mismatch.
    data_arg* a = arg(name);
    if (a && a->type_id == type_id_seq_nts) {
        ZRPTPIPC_TRY(data_arg_seq_nts_append(static_cast<data_arg_seq_nts*>(a), text));
        return 0;
    }
    if (a && a->type_id == type_id_nseq_nts) {
        ZRPTPIPC_TRY(data_arg_nseq_nts_append(static_cast<data_arg_nseq_nts*>(a), text));
        return 0;
    }
    return ZRPTPIPC_FAIL(error_invalid_parameter);
}

int Message::set_present(std::string_view name, bool present) noexcept
{
    data_arg* a = arg(name);
    if (!a)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Only sequences may be present without a value of their own; for the
    // other types presence comes with the setter.
    if (present && !is_sequence(a->type_id))
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Only the flag changes. Marking a fresh sequence present without appending gives a present
    // sequence of zero elements, and marking one absent does not touch its elements here;
    // clear_arg goes through data_arg_clear instead.
    a->absent = present ? 0 : 1;
    return 0;
}

int Message::clear_arg(std::string_view name) noexcept
{
    data_arg* a = arg(name);
    if (!a)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    data_arg_clear(a);
    return 0;
}

// A plain query: an unknown label or an embedded slot reads as false and no error is set.
bool Message::is_present(std::string_view name) const noexcept
{
    const data_arg* a = arg(name);
    return a && !a->absent;
}

int Message::get_bool(std::string_view name, bool* value) const noexcept
{
    return hand_over(typed_as<const data_arg_bool>(name), data_arg_bool_get, value);
}

int Message::get_uint8(std::string_view name, std::uint8_t* value) const noexcept
{
    return hand_over(typed_as<const data_arg_uint8>(name), data_arg_uint8_get, value);
}

int Message::get_uint16(std::string_view name, std::uint16_t* value) const noexcept
{
    return hand_over(typed_as<const data_arg_uint16>(name), data_arg_uint16_get, value);
}

int Message::get_uint32(std::string_view name, std::uint32_t* value) const noexcept
{
    return hand_over(typed_as<const data_arg_uint32>(name), data_arg_uint32_get, value);
}

int Message::get_uint64(std::string_view name, std::uint64_t* value) const noexcept
{
    return hand_over(typed_as<const data_arg_uint64>(name), data_arg_uint64_get, value);
}

int Message::get_nts(std::string_view name, std::u16string* text) const noexcept
{
    const auto* record = typed_as<const data_arg_nts>(name);
    if (!record)
        return -1;
    if (!text)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // An absent value is an error of its own, distinct from a bad label, so that it is not
    // mistaken for an empty string.
    if (record->absent || !record->value)
        return ZRPTPIPC_FAIL(error_request_aborted);
    try {
        // Copies by stored length, so a zero character inside the text does not cut it short.
        text->assign(record->value, record->length);
    } catch (const std::bad_alloc&) {
        return ZRPTPIPC_FAIL(error_not_enough_memory);
    }
    return 0;
}

int Message::get_tm(std::string_view name, tm_value* value) const noexcept
{
    return hand_over(typed_as<const data_arg_tm>(name), data_arg_tm_get, value);
}

// Does not consult the absent flag, so an empty result alone does not tell absent from present but
// empty; ask is_present for that.
int Message::get_uint16s(std::string_view name, std::vector<std::uint16_t>* values) const noexcept
{
    const auto* record = typed_as<const data_arg_seq_uint16>(name);
    if (!record)
        return -1;
    if (!values)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    try {
        values->assign(record->elements, record->elements + record->count);
    } catch (const std::bad_alloc&) {
        return ZRPTPIPC_FAIL(error_not_enough_memory);
    }
    return 0;
}

int Message::get_strings(std::string_view name, std::vector<std::u16string>* values) const noexcept
{
    const data_arg* a = arg(name);
    char16_t* const* elements = nullptr;
    std::uint32_t count = 0;
    if (a && a->type_id == type_id_seq_nts) {
        elements = static_cast<const data_arg_seq_nts*>(a)->elements;
        count = static_cast<const data_arg_seq_nts*>(a)->count;
    } else if (a && a->type_id == type_id_nseq_nts) {
        elements = static_cast<const data_arg_nseq_nts*>(a)->elements;
        count = static_cast<const data_arg_nseq_nts*>(a)->count;
    } else {
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    }
    if (!values)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    try {
        // The output is emptied before memory is requested, so after a failure the caller's
        // earlier contents are gone.
        values->clear();
        values->reserve(count);
        // Elements carry no length here and are read up to their terminating zero; a null element
        // becomes an empty string, which keeps positions and count intact.
        for (std::uint32_t i = 0; i < count; ++i)
            values->emplace_back(elements[i] ? std::u16string(elements[i]) : std::u16string());
    } catch (const std::bad_alloc&) {
        return ZRPTPIPC_FAIL(error_not_enough_memory);
    }
    return 0;
}

// Compares header, arguments and nested message. The size check comes first because the loop below
// indexes both argument lists with one counter.
bool Message::equals(const Message& other) const noexcept
{
    if (kind_ != other.kind_ || id_ != other.id_ || term_id_ != other.term_id_ || op_id_ != other.op_id_ ||
        args_.size() != other.args_.size())
        return false;
    // Data messages have no header of their own beyond the argument's.
    if (kind_ != Kind::data && sequence_ != other.sequence_)
        return false;
    // The result counts only for responses; a differing value in a request does not make two
    // messages unequal.
    if (kind_ == Kind::response && result_ != other.result_)
        return false;
    for (std::size_t i = 0; i < args_.size(); ++i)
        if (!data_arg_equal(args_[i].get(), other.args_[i].get()))
            return false;
    // If either nested message is missing, the pointers compare equal only when both are null.
    // Otherwise the nested messages are compared in full, including their own sequence and, for
    // responses, result.
    if (!embedded_ || !other.embedded_)
        return embedded_ == other.embedded_;
    return embedded_->equals(*other.embedded_);
}

}  // namespace zrptpipc::cmd
