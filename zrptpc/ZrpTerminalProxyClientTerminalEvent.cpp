/*
 * Emits the event's defaulted virtual destructor in this one translation unit.
 */
#include "zrptpc/ZrpTerminalProxyClientTerminalEvent.h"

namespace zrptpc {

ZrpTerminalProxyClientTerminalEvent::~ZrpTerminalProxyClientTerminalEvent() = default;

}  // namespace zrptpc
