/*
 * Moves catalogue messages to and from an IPC filter. Sending a command writes a begin token, the
 * body and an end token; the body is header, family fields and arguments, and a nested message
 * repeats that body inside the argument list. Receiving reads the begin token, then the header,
 * because the id in it decides which Message must be built before the rest can be decoded. Helpers
 * signal failure by a nonzero return with the reason in the platform's last error, which the
 * receive path finally copies into a Received.
 */
#include "zrptpipc/cmd/message_io.h"

#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"
#include "platform/platform.h"

namespace zrptpipc::cmd {
namespace {

// As in message.cpp: the module of the log format, not this file's path.
constexpr const wchar_t* kModule = L"zrptpipc/_impl/cmd/_io";

// Trace module of a command's encoder and decoder, by family and command.
const wchar_t* io_module(std::uint32_t id) noexcept
{
    const std::uint8_t command = command_of(id);
    switch (family_of(id)) {
    case family_proc: return L"zrptpipc/cmd/proc/_io";
    case family_term:
        switch (command) {
        case 0x02: return L"zrptpipc/cmd/term/confirm/_io";
        case 0x03: return L"zrptpipc/cmd/term/connect/_io";
        case 0x04: return L"zrptpipc/cmd/term/modify/_io";
        default: return L"zrptpipc/cmd/term/_io";
        }
    case family_operation:
        if (command == 0x01)
            return L"zrptpipc/cmd/operation/create/_io";
        // The sub-command decides here: 0x02020100 has sub-command 1 and gets the confirm module,
        // while 0x02020000 falls through to the general operation module.
        if (command == 0x02 && subcommand_of(id) != 0)
            return L"zrptpipc/cmd/operation/confirm/_io";
        return L"zrptpipc/cmd/operation/_io";
    default: return kModule;
    }
}

// The field count is cumulative: 0 writes nothing, 1 the term id, 2 the term id and then the op
// id. read_family_fields relies on the same order.
int write_family_fields(ipc_filter* filter, const Message& message) noexcept
{
    const int fields = family_field_count(message.id());
    if (fields >= 1)
        ZRPTPIPC_TRY(write_uint16(filter, message.term_id()));
    if (fields >= 2)
        ZRPTPIPC_TRY(write_uint16(filter, message.op_id()));
    return 0;
}

// The count comes from the message's own id, not from the stream, so the received header must have
// been matched to the message first.
int read_family_fields(ipc_filter* filter, Message& message) noexcept
{
    const int fields = family_field_count(message.id());
    std::uint16_t value = 0;
    if (fields >= 1) {
        ZRPTPIPC_TRY(read_uint16(filter, &value));
        message.set_term_id(value);
    }
    if (fields >= 2) {
        ZRPTPIPC_TRY(read_uint16(filter, &value));
        message.set_op_id(value);
    }
    return 0;
}

// Such a slot has no data argument, since arg(i) is null for it; its content is in embedded() and
// has to go through encode or decode.
bool is_embedded(const ArgSpec& spec) noexcept
{
    return spec.type == ArgType::embedded_request || spec.type == ArgType::embedded_response;
}

// Recurses through encode for a nested message, which therefore carries its own header and family
// fields but no begin or end token.
int encode_args(ipc_filter* filter, const Message& message, const wchar_t* module) noexcept
{
    const std::span<const ArgSpec> specs = message.arg_specs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const int rc = is_embedded(specs[i]) ? encode(filter, *message.embedded())
                                             : data_arg_write(filter, message.arg(i));
        if (rc != 0)
            return error_trace(module, __LINE__);
    }
    return 0;
}

// Fills the arguments the message already holds, in catalogue order. A nested message gets a null
// header, so decode reads one from the stream and checks its id against the embedded message. The
// casts select the request or response overload, which a bare nullptr would leave ambiguous.
int decode_args(ipc_filter* filter, Message& message, const wchar_t* module) noexcept
{
    const std::span<const ArgSpec> specs = message.arg_specs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        int rc = 0;
        if (!is_embedded(specs[i]))
            rc = data_arg_read(filter, message.arg(i), nullptr);
        else if (specs[i].type == ArgType::embedded_request)
            rc = decode(filter, *message.embedded(), static_cast<const cmdreq_header*>(nullptr));
        else
            rc = decode(filter, *message.embedded(), static_cast<const cmdresp_header*>(nullptr));
        if (rc != 0)
            return error_trace(module, __LINE__);
    }
    return 0;
}

// Matching ids guarantee that the argument list allocated for the message is the one the sender's
// header announces. Data messages have no spec and are refused.
int check_header(const Message& message, Kind kind, std::uint32_t id, const wchar_t* module) noexcept
{
    if (!message.spec() || message.kind() != kind || id != message.id())
        return fail(module, __LINE__, error_invalid_parameter);
    return 0;
}

// Whether the client may be handed a data message of this type.
int check_data_type(std::uint32_t type_id) noexcept
{
    // The family is tested before the value kind, so 0x02030000 gives 65535, while the bool id
    // 0x01010000 passes this test and gives 87 below.
    if (family_of(type_id) != family_data_arg)
        return ZRPTPIPC_FAIL(error_unknown);
    switch (value_kind_of(type_id)) {
    case value_kind_uint16:
    case value_kind_uint32:
    case value_kind_uint64:
    case value_kind_nts:
        // The switch sees only byte 2, so 0x01030001 gets here just like 0x01030000; the whole id
        // still has to be looked up.
        return data_arg_type_known(type_id) ? 0 : ZRPTPIPC_FAIL(error_invalid_parameter);
    default: return ZRPTPIPC_FAIL(error_invalid_parameter);
    }
}

// The command of a received header, refused when the receiver is its sender.
int select_for(Peer receiver, Kind kind, std::uint32_t id) noexcept
{
    const CommandSpec* spec = nullptr;
    const int code = select_command(id, spec);
    // select_command hands its code back as the return value, so it is stored as the last error
    // here for failed() to pick up.
    if (code != 0)
        return ZRPTPIPC_FAIL(static_cast<std::uint32_t>(code));
    // With the client as both requester and receiver, a request gives true == true and is refused,
    // while a response gives false == true and is accepted.
    if (sent_by(*spec, kind, receiver))
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    return 0;
}

// Call this straight after the failing step, before another call can replace the last error.
Received failed() noexcept
{
    Received received;
    received.error = platform::last_error();
    if (received.error == 0)
        received.error = error_unknown;  // never report a failure as success
    return received;
}

// The message is handed over only once the end token has been read; if that fails, the decoded
// message is destroyed with the parameter.
Received finish(ipc_filter* filter, std::unique_ptr<Message> message) noexcept
{
    if (recv_end(filter) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    Received received;
    received.message = std::move(message);
    return received;
}

Received receive_request(ipc_filter* filter, Peer receiver) noexcept
{
    cmdreq_header header{};
    // The order matters: the id is checked only after the header was read, and no message is built
    // for a command this receiver must not get.
    if (recv_cmdreq_header(filter, &header) != 0 || select_for(receiver, Kind::request, header.cmd_id) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    std::unique_ptr<Message> message = Message::request(header.cmd_id);
    // Passing the header on keeps decode from reading a second one out of the body.
    if (!message || decode(filter, *message, &header) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    return finish(filter, std::move(message));
}

Received receive_response(ipc_filter* filter, Peer receiver) noexcept
{
    cmdresp_header header{};
    if (recv_cmdresp_header(filter, &header) != 0 || select_for(receiver, Kind::response, header.cmd_id) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    std::unique_ptr<Message> message = Message::response(header.cmd_id);
    if (!message || decode(filter, *message, &header) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    return finish(filter, std::move(message));
}

Received receive_data(ipc_filter* filter, Peer receiver) noexcept
{
    data_header header{};
    if (recv_data_header(filter, &header) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    // Tested before the type id, so the proxy gets 65535 whatever type was sent.
    if (receiver != Peer::client) {
        ZRPTPIPC_FAIL(error_unknown);
        return failed();
    }
    if (check_data_type(header.type_id) != 0)
        return failed();
    // The argument is owned here until it moves into the message, so each early return frees it.
    DataArgPtr arg(data_arg_new(header.type_id));
    if (!arg || data_arg_read(filter, arg.get(), &header) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    std::unique_ptr<Message> message = Message::data(std::move(arg));
    if (!message)
        return failed();
    return finish(filter, std::move(message));
}

}  // namespace

int encode(ipc_filter* filter, const Message& message) noexcept
{
    const wchar_t* module = io_module(message.id());
    if (!filter || !message.spec())
        return fail(module, __LINE__, error_invalid_parameter);
    int rc = 0;
    if (message.kind() == Kind::request) {
        const cmdreq_header header{message.id(), message.sequence()};
        rc = write_cmdreq_header(filter, &header);
    } else {
        const cmdresp_header header{message.id(), message.sequence(), message.result()};
        rc = write_cmdresp_header(filter, &header);
    }
    // Short-circuit evaluation keeps the wire order and stops writing at the first failure.
    if (rc != 0 || write_family_fields(filter, message) != 0 || encode_args(filter, message, module) != 0)
        return error_trace(module, __LINE__);
    return 0;
}

int decode(ipc_filter* filter, Message& message, const cmdreq_header* given) noexcept
{
    const wchar_t* module = io_module(message.id());
    cmdreq_header header{};
    if (!filter)
        return fail(module, __LINE__, error_invalid_parameter);
    if (take_cmdreq_header(filter, &header, given) != 0)
        return error_trace(module, __LINE__);
    // Checked before any setter runs, so a header of the wrong kind or id leaves the message
    // unchanged.
    if (check_header(message, Kind::request, header.cmd_id, module) != 0)
        return -1;
    message.set_sequence(header.seq);
    if (read_family_fields(filter, message) != 0 || decode_args(filter, message, module) != 0)
        return error_trace(module, __LINE__);
    return 0;
}

// Same steps as the request overload, with the result code taken from the header as well.
int decode(ipc_filter* filter, Message& message, const cmdresp_header* given) noexcept
{
    const wchar_t* module = io_module(message.id());
    cmdresp_header header{};
    if (!filter)
        return fail(module, __LINE__, error_invalid_parameter);
    if (take_cmdresp_header(filter, &header, given) != 0)
        return error_trace(module, __LINE__);
    if (check_header(message, Kind::response, header.cmd_id, module) != 0)
        return -1;
    message.set_sequence(header.seq);
    message.set_result(header.result);
    if (read_family_fields(filter, message) != 0 || decode_args(filter, message, module) != 0)
        return error_trace(module, __LINE__);
    return 0;
}

int send_message(ipc_filter* filter, const Message& message) noexcept
{
    // A data message has no spec, so encode would refuse it; its single argument already holds the
    // ids and type that make up the header.
    if (message.kind() == Kind::data) {
        ZRPTPIPC_TRY(send_data_message(filter, message.arg(std::size_t{0})));
        return 0;
    }
    // The kind's numeric value becomes the code that receive_message switches on, so Kind must
    // agree with the kind_ constants.
    ZRPTPIPC_TRY(send_begin(filter, static_cast<std::uint8_t>(message.kind())));
    ZRPTPIPC_TRY(encode(filter, message));
    ZRPTPIPC_TRY(send_end(filter));
    return 0;
}

Received receive_message(ipc_filter* filter, Peer receiver) noexcept
{
    std::uint8_t kind = 0;
    if (recv_begin(filter, &kind) != 0) {
        ZRPTPIPC_ERROR_TRACE();
        return failed();
    }
    switch (kind) {
    case kind_cmdreq: return receive_request(filter, receiver);
    case kind_cmdresp: return receive_response(filter, receiver);
    case kind_data: return receive_data(filter, receiver);
    default: ZRPTPIPC_FAIL(error_unknown); return failed();
    }
}

}  // namespace zrptpipc::cmd
