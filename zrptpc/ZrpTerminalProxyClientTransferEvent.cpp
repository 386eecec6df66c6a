/*
 * Defines the event's virtual destructor out of line, in one translation unit.
 */
#include "zrptpc/ZrpTerminalProxyClientTransferEvent.h"

namespace zrptpc {

ZrpTerminalProxyClientTransferEvent::~ZrpTerminalProxyClientTransferEvent() = default;

}  // namespace zrptpc
