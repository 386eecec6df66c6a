/*
 * Manages an argument holding up to 255 uint16 values inline, with count telling how many slots
 * are valid. Nothing in it is separately allocated, so clearing just resets count and the absent
 * flag, and deletion needs no clear first. Writing and reading both go head, count, elements.
 */
#include "zrptpipc/data/arg/seq/uint16.h"

#include <new>

#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/seq/uint16";
}

data_arg_seq_uint16* data_arg_seq_uint16_new() noexcept {
    auto* arg = new (std::nothrow) data_arg_seq_uint16;
    if (!arg) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    data_arg_seq_uint16_init(arg);
    return arg;
}

void data_arg_seq_uint16_init(data_arg_seq_uint16* arg) noexcept {
    if (!arg)
        return;
    data_arg_head_init(arg, type_id_seq_uint16);
    arg->count = 0;
    for (auto& element : arg->elements)
        element = 0;
}

void data_arg_seq_uint16_clear(data_arg_seq_uint16* arg) noexcept {
    if (!arg)
        return;
    // The old numbers stay in the array; they no longer matter because append and write go by
    // count.
    arg->count = 0;
    arg->absent = 1;
}

void data_arg_seq_uint16_delete(data_arg_seq_uint16* arg) noexcept { delete arg; }

int data_arg_seq_uint16_append(data_arg_seq_uint16* arg, std::uint16_t value) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Stops the uint8 count at 255, since one more increment would wrap it to 0 and drop the whole
    // sequence.
    if (arg->count >= data_arg_seq_uint16::max_count)
        return ZRPTPIPC_FAIL(error_request_aborted);
    arg->elements[arg->count++] = value;
    return 0;
}

int data_arg_seq_uint16_write(ipc_filter* filter, const data_arg_seq_uint16* arg) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_write(filter, arg));
    ZRPTPIPC_TRY(write_uint8(filter, arg->count));
    for (unsigned i = 0; i < arg->count; ++i)
        ZRPTPIPC_TRY(write_uint16(filter, arg->elements[i]));
    return 0;
}

int data_arg_seq_uint16_read(ipc_filter* filter, data_arg_seq_uint16* arg, const data_header* given) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_read(filter, arg, given));
    std::uint8_t count;
    ZRPTPIPC_TRY(read_uint8(filter, &count));
    // Resets count alone instead of calling clear, which would also force absent to 1 after the
    // head was read.
    arg->count = 0;
    for (unsigned i = 0; i < count; ++i) {
        ZRPTPIPC_TRY(read_uint16(filter, &arg->elements[i]));
        // Updated after each element, so a read that fails at the fourth of 10 leaves count at 3,
        // with three valid values.
        arg->count = std::uint8_t(i + 1);
    }
    return 0;
}

}  // namespace zrptpipc
