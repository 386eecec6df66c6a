// Outcome codes the proxy reports with an operation's result or with a failed
// file, and what the layer makes of them.
#pragma once

#include "zrptpipc/codes.h"

#include <QString>
#include <cstdint>

namespace fs {

// The codes themselves belong to the protocol; fs::reason::... names them
// for the layers above the proxy client.
namespace reason = zrptpipc::reason;

// The user text of a reason, translated; empty for a code without text. The
// brief form leaves out the advice lines where the table allows it.
QString reasonText(std::uint16_t reason, bool brief = false);

// Reasons that the facade reports with the generic connection context.
bool isConnectionClassReason(std::uint16_t reason);

// Reasons that mean the connection to the server is gone.
bool isDisconnectReason(std::uint16_t reason);

}  // namespace fs
