// One data message of the proxy as the receiver decoded it: the typed value
// of a data argument and the terminal and operation it is addressed to.
#pragma once

#include <cstdint>
#include <string>

namespace zrptpc {

struct ZrpTerminalProxyClientDataMessage {
    std::uint16_t term_id = 0;
    std::uint16_t op_id = 0;
    std::uint32_t type_id = 0;
    bool absent = true;
    std::uint64_t number = 0;  // uint16, uint32 and uint64 values
    std::u16string text;       // string values, up to their first NUL
    bool null_text = false;

    std::uint8_t value_kind() const { return static_cast<std::uint8_t>(type_id >> 16); }
};

}  // namespace zrptpc
