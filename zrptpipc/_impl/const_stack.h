// Nesting stack of open message frames, one per direction of a filter.
#pragma once

#include <cstdint>

namespace zrptpipc {

struct const_stack_entry {
    std::uint8_t code;
    std::uint16_t value;  // always 0 for frames
};

struct const_stack {
    static constexpr int capacity = 255;
    std::uint8_t count;
    const_stack_entry entries[256];
};

void const_stack_init(const_stack* stack) noexcept;
// Pushes `code`; fails with 1235 when 255 entries are held, 87 on null.
int const_stack_push(const_stack* stack, std::uint8_t code) noexcept;
// Pops into `code` (may be null); fails with 1235 when empty, 87 on null stack.
int const_stack_pop(const_stack* stack, std::uint8_t* code) noexcept;

}  // namespace zrptpipc
