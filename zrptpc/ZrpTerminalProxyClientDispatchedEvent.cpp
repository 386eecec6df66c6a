/*
 * Gives the event record's virtual destructor its single out-of-line definition.
 */
#include "zrptpc/ZrpTerminalProxyClientDispatchedEvent.h"

namespace zrptpc {

ZrpTerminalProxyClientDispatchedEvent::~ZrpTerminalProxyClientDispatchedEvent() = default;

}  // namespace zrptpc
