// The terminal event under assembly: a naming uint32 (command and flags),
// then the values and strings the event needs.
#pragma once

#include <cstdint>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientTerminalEvent {
public:
    ZrpTerminalProxyClientTerminalEvent(std::uint8_t command_, std::uint8_t flags_) : command(command_), flags(flags_) {}
    virtual ~ZrpTerminalProxyClientTerminalEvent();

    std::uint8_t command = 0;
    std::uint8_t flags = 0;
    std::uint32_t string_count = 0;
    std::u16string strings[3];
    std::uint16_t u16_value = 0;
    std::uint32_t u32_value = 0;
    std::uint32_t u64_count = 0;
    std::uint64_t u64_values[2] = {0, 0};
};

}  // namespace zrptpc
