/*
 * Runs the reading side of the pipe: run() calls receive_one() in a loop, and each message is
 * handed to the handler on this same thread before the next is read. Any code other than success,
 * from the read or from the handler, ends the loop for good. The final code and the finished flag
 * are then published for other threads, and the handler is told last.
 */
#include "zrptpc/ZrpTerminalProxyClientReceiver.h"

#include "platform/platform.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClientDataMessage.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpipc/cmd/cmd.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/uint16.h"
#include "zrptpipc/data/arg/uint32.h"
#include "zrptpipc/data/arg/uint64.h"

#include <memory>

namespace zrptpc {

namespace {

// Copies the typed value of a data argument; false for a kind the client
// does not take.
bool to_message(const zrptpipc::data_arg* arg, ZrpTerminalProxyClientDataMessage& message)
{
    message.term_id = arg->term_id;
    message.op_id = arg->op_id;
    message.type_id = arg->type_id;
    message.absent = arg->absent != 0;
    // The type id alone decides the downcast, so it has to match the real argument type. All
    // integer widths end up in the same number field.
    switch (zrptpipc::value_kind_of(arg->type_id)) {
    case zrptpipc::value_kind_uint16:
        message.number = static_cast<const zrptpipc::data_arg_uint16*>(arg)->value;
        return true;
    case zrptpipc::value_kind_uint32:
        message.number = static_cast<const zrptpipc::data_arg_uint32*>(arg)->value;
        return true;
    case zrptpipc::value_kind_uint64:
        message.number = static_cast<const zrptpipc::data_arg_uint64*>(arg)->value;
        return true;
    case zrptpipc::value_kind_nts: {
        const auto* nts = static_cast<const zrptpipc::data_arg_nts*>(arg);
        // Text is copied out of the argument. A null pointer and an empty string both give empty
        // text; only null_text tells them apart.
        message.null_text = nts->value == nullptr;
        message.text = nts->value ? std::u16string(nts->value) : std::u16string();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

ZrpTerminalProxyClientReceiver::ZrpTerminalProxyClientReceiver(zrptpipc::ipc_filter* filter,
                                                               ZrpTerminalProxyClientHandler* handler)
    : filter_(filter), handler_(handler)
{
}

ZrpTerminalProxyClientReceiver::~ZrpTerminalProxyClientReceiver()
{
    // Joins here and not later, because run() uses this class's members, which are gone once the
    // destructor is through.
    join();
}

std::uint16_t ZrpTerminalProxyClientReceiver::receive_one()
{
    zrptpipc::cmd::Received in = zrptpipc::cmd::receive_message(filter_, zrptpipc::cmd::Peer::client);
    // A failed read that carries no error number still needs a non-success code, or run() would go
    // on looping.
    if (!in)
        return in.error != 0 ? static_cast<std::uint16_t>(in.error) : code::failure;
    log_debug("vtd::zrptpc::receiver::run received (type=%u, err=%d).", static_cast<unsigned>(in.message->kind()), 0);
    switch (in.message->kind()) {
    case zrptpipc::cmd::Kind::request: {
        // The message moves into the wrapper, so in.message must not be used after this. A null
        // wrapper is reported as memory shortage.
        auto request = ZrpTerminalProxyClientMessage::wrap(std::move(in.message));
        return request ? handler_->deliver_request(request) : code::memory_short;
    }
    case zrptpipc::cmd::Kind::response: {
        auto response = ZrpTerminalProxyClientMessage::wrap(std::move(in.message));
        return response ? handler_->deliver_response(response) : code::memory_short;
    }
    case zrptpipc::cmd::Kind::data: {
        // Only the first argument is read. It belongs to in.message, which lives until this
        // function returns and thus through recv_data().
        const zrptpipc::data_arg* arg = in.message->arg(std::size_t{0});
        ZrpTerminalProxyClientDataMessage message;
        if (arg == nullptr || !to_message(arg, message))
            return code::unknown_message;
        return handler_->recv_data(message);
    }
    }
    return code::failure;
}

void ZrpTerminalProxyClientReceiver::run()
{
    log_debug("vtd::zrptpc::receiver::run ...");
    std::uint16_t code = code::success;
    for (;;) {
        code = receive_one();
        // The stop flag is looked at only after receive_one() returns: stop() does not interrupt a
        // read in progress, and a message arriving after it is still delivered.
        if (stop_requested_.load(std::memory_order_acquire) || code != code::success)
            break;
    }
    // The code is stored before the flag, so a thread that sees finished() as true also reads the
    // final error_code().
    error_code_.store(code, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
    log_debug("vtd::zrptpc::receiver::run done (stop %d errno %u).",
              stop_requested_.load() ? 1 : 0, static_cast<unsigned>(code));
    handler_->notify_thread_ended();
}

}  // namespace zrptpc
