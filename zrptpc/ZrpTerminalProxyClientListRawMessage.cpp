/*
 * Supplies the item's virtual destructor; the data members need no code here.
 */
#include "zrptpc/ZrpTerminalProxyClientListRawMessage.h"

namespace zrptpc {

ZrpTerminalProxyClientListRawMessage::~ZrpTerminalProxyClientListRawMessage() = default;

}  // namespace zrptpc
