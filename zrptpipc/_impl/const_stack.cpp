/*
 * Keeps a bounded last-in, first-out stack of byte codes whose count is also the index of the next
 * free entry, so const_stack_init must run before the first push or pop.
 */
#include "zrptpipc/_impl/const_stack.h"

#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/_impl/const_stack";
}

void const_stack_init(const_stack* stack) noexcept {
    if (stack)
        stack->count = 0;
}

int const_stack_push(const_stack* stack, std::uint8_t code) noexcept {
    if (!stack)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Stopping at 255 also keeps the uint8 count from wrapping to 0 on the increment below.
    if (stack->count >= const_stack::capacity)
        return ZRPTPIPC_FAIL(error_request_aborted);
    stack->entries[stack->count++] = const_stack_entry{code, 0};
    return 0;
}

int const_stack_pop(const_stack* stack, std::uint8_t* code) noexcept {
    if (!stack)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (stack->count == 0)
        return ZRPTPIPC_FAIL(error_request_aborted);
    // With count 3 this reads entries[2] and leaves count at 2.
    const const_stack_entry& top = stack->entries[--stack->count];
    if (code)
        *code = top.code;
    return 0;
}

}  // namespace zrptpipc
