// One output item of a raw listing, assembled from data messages.
#pragma once

#include <cstdint>
#include <string>

namespace zrptpc {

class ZrpTerminalProxyClientListRawMessage {
public:
    virtual ~ZrpTerminalProxyClientListRawMessage();

    // The first uint32 shifted right by 16: low byte F, next byte C.
    std::uint8_t flag_byte() const { return static_cast<std::uint8_t>(flags & 0xFF); }

    std::uint32_t flags = 0;
    std::uint32_t second_value = 0;
    bool second_value_set = false;
    std::u16string first_text;
    std::uint16_t value = 0;
    bool value_set = false;
    std::u16string second_text;
    std::uint16_t end_code = 0;
    std::u16string line;
};

}  // namespace zrptpc
