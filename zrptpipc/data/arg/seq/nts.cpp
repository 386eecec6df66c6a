/*
 * Manages an argument with a fixed array of owned strings, of which the first count slots are in
 * use. Appending copies the text into the next slot, and a null slot stands for the null string.
 * Writing sends head, count and then the strings in order; reading empties the record first and
 * refills it in the same order. The record owns what it holds until clear or delete.
 */
#include "zrptpipc/data/arg/seq/nts.h"

#include <new>

#include "zrptpipc/_impl/data/text.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/seq/nts";
}

data_arg_seq_nts* data_arg_seq_nts_new() noexcept {
    auto* arg = new (std::nothrow) data_arg_seq_nts;
    if (!arg) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    data_arg_seq_nts_init(arg);
    return arg;
}

void data_arg_seq_nts_init(data_arg_seq_nts* arg) noexcept {
    if (!arg)
        return;
    data_arg_head_init(arg, type_id_seq_nts);
    arg->count = 0;
    for (auto& element : arg->elements)
        element = nullptr;
}

void data_arg_seq_nts_clear(data_arg_seq_nts* arg) noexcept {
    if (!arg)
        return;
    // Frees just the slots below count, so a string placed in the array without raising count
    // would leak.
    for (unsigned i = 0; i < arg->count; ++i) {
        detail::free_text(arg->elements[i]);
        arg->elements[i] = nullptr;
    }
    arg->count = 0;
    arg->absent = 1;
}

void data_arg_seq_nts_delete(data_arg_seq_nts* arg) noexcept {
    data_arg_seq_nts_clear(arg);
    delete arg;
}

int data_arg_seq_nts_append(data_arg_seq_nts* arg, const char16_t* text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (!text) {
        // The limit also protects the uint8 counter: at 255 another increment would wrap it to 0
        // and the clear loop would lose sight of the strings held.
        if (arg->count >= data_arg_seq_nts::max_count)
            return ZRPTPIPC_FAIL(error_request_aborted);
        arg->elements[arg->count++] = nullptr;
        return 0;
    }
    ZRPTPIPC_TRY(data_arg_seq_nts_append(arg, detail::bounded_view(text)));
    return 0;
}

int data_arg_seq_nts_append(data_arg_seq_nts* arg, std::u16string_view text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Checked before the copy is made, so a full sequence is refused without an allocation that
    // would then have to be freed.
    if (arg->count >= data_arg_seq_nts::max_count)
        return ZRPTPIPC_FAIL(error_request_aborted);
    char16_t* copy;
    ZRPTPIPC_TRY(detail::copy_sendable_text(kModule, text, &copy));
    arg->elements[arg->count++] = copy;
    return 0;
}

int data_arg_seq_nts_write(ipc_filter* filter, const data_arg_seq_nts* arg) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_write(filter, arg));
    ZRPTPIPC_TRY(write_uint8(filter, arg->count));
    for (unsigned i = 0; i < arg->count; ++i)
        ZRPTPIPC_TRY(write_nts(filter, arg->elements[i]));
    return 0;
}

int data_arg_seq_nts_read(ipc_filter* filter, data_arg_seq_nts* arg, const data_header* given) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_read(filter, arg, given));
    std::uint8_t count;
    ZRPTPIPC_TRY(read_uint8(filter, &count));
    // Clearing sets absent to 1, which would overwrite the flag as it stands after the head was
    // read, so it is saved and put back.
    const std::uint8_t absent = arg->absent;
    data_arg_seq_nts_clear(arg);
    arg->absent = absent;
    for (unsigned i = 0; i < count; ++i) {
        char16_t* text;
        std::uint32_t length;
        ZRPTPIPC_TRY(detail::read_owned_text(kModule, filter, &text, &length));
        // count rises with each string stored, so after a failure it covers exactly those
        // received: if 5 are announced and the third read fails, count is 2 and clear frees both.
        // An announced count is at most 255, which fits the 256 slots.
        arg->elements[arg->count++] = text;
    }
    return 0;
}

}  // namespace zrptpipc
