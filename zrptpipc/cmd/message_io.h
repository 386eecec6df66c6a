// Encoding and decoding of catalogue messages on an IPC filter, and the one
// entry point that receives and decodes whatever message comes next.
#pragma once

#include <cstdint>
#include <memory>

#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/cmd/message.h"

namespace zrptpipc::cmd {

// The body of a command message, without frame tokens: header, family
// fields, arguments in catalogue order (a nested message in place of the
// `rop` slot). 0, or -1 with the last error set; a failure leaves the message
// half written.
int encode(ipc_filter* filter, const Message& message) noexcept;
// Reads such a body into `message` (made by Message::request / response for
// the expected id). `given` is the header already read by recv_cmdreq_header
// / recv_cmdresp_header, or null to read it here; a header of another id
// fails with 87.
int decode(ipc_filter* filter, Message& message, const cmdreq_header* given) noexcept;
int decode(ipc_filter* filter, Message& message, const cmdresp_header* given) noexcept;

// A whole message: begin token of its kind, body (or the data argument),
// end token.
int send_message(ipc_filter* filter, const Message& message) noexcept;

struct Received {
    std::uint32_t error = 0;           // 0, or why nothing was decoded
    std::unique_ptr<Message> message;  // set when error is 0
    explicit operator bool() const noexcept { return message != nullptr; }
};

// Reads the next message and decodes it for `receiver`:
// - kind 1 / 2: the command is chosen by family, command and sub-command;
//   65535 for an unknown family, 87 for an unknown command or sub-command and
//   for a message the other peer does not send (a request the receiver itself
//   would send, a response it would send).
// - kind 3 (only the client receives data): the type id must be of the data
//   argument family (else 65535) with a uint16, uint32, uint64 or string
//   value (else 87). The proxy receiving data gets 65535.
// - another kind: 65535.
// Read failures give the codec's code (65532 malformed, 32 end of stream,
// ...). After any failure the stream position is undefined.
Received receive_message(ipc_filter* filter, Peer receiver) noexcept;

// Whether `peer` is the one that sends this direction of `spec`.
constexpr bool sent_by(const CommandSpec& spec, Kind kind, Peer peer)
{
    return (kind == Kind::request) == (spec.requester == peer);
}

}  // namespace zrptpipc::cmd
