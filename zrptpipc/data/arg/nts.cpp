/*
 * Manages an argument that owns one NUL-terminated UTF-16 string together with its length and
 * absent flag. Setters and the reader obtain a complete new copy first and then swap it for the
 * old one, so ownership stays with the record throughout. Callers get the text by copying into
 * their own buffer, as a std::u16string, or as a borrowed pointer that lasts until the next set,
 * read, clear or delete.
 */
#include "zrptpipc/data/arg/nts.h"

#include <cstring>
#include <new>

#include "zrptpipc/_impl/data/text.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/nts";
}

data_arg_nts* data_arg_nts_new() noexcept {
    auto* arg = new (std::nothrow) data_arg_nts;
    if (!arg) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    data_arg_nts_init(arg);
    return arg;
}

void data_arg_nts_init(data_arg_nts* arg) noexcept {
    if (!arg)
        return;
    data_arg_head_init(arg, type_id_nts);
    arg->value = nullptr;
    arg->length = 0;
}

void data_arg_nts_clear(data_arg_nts* arg) noexcept {
    if (!arg)
        return;
    detail::free_text(arg->value);
    // Nulling the pointer after the free keeps a second clear, or a delete after a clear, from
    // freeing the same text twice.
    arg->value = nullptr;
    arg->length = 0;
    arg->absent = 1;
}

void data_arg_nts_delete(data_arg_nts* arg) noexcept {
    data_arg_nts_clear(arg);
    delete arg;
}

int data_arg_nts_set(data_arg_nts* arg, const char16_t* text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (!text) {
        data_arg_nts_clear(arg);
        return 0;
    }
    ZRPTPIPC_TRY(data_arg_nts_set(arg, detail::bounded_view(text)));
    return 0;
}

int data_arg_nts_set(data_arg_nts* arg, std::u16string_view text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    char16_t* copy;
    // Copying comes before freeing: a text that is too long or short memory returns here with the
    // old value intact, and the source may even be a view of the text this argument holds.
    ZRPTPIPC_TRY(detail::copy_sendable_text(kModule, text, &copy));
    detail::free_text(arg->value);
    arg->value = copy;
    arg->length = std::uint32_t(text.size());
    arg->absent = 0;
    return 0;
}

int data_arg_nts_get(const data_arg_nts* arg, char16_t* buffer, std::uint32_t* length) noexcept {
    if (!arg || !length)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (arg->absent || !arg->value)
        return ZRPTPIPC_FAIL(error_request_aborted);
    // Counts the NUL. For "abc" the length is 3 and needed is 4: a buffer of 3 fails with *length
    // set to 4, while a buffer of 4 receives 8 bytes and *length becomes 3. A null buffer thus
    // serves to query the size.
    const std::uint32_t needed = arg->length + 1;
    if (!buffer || *length < needed) {
        *length = needed;
        return ZRPTPIPC_FAIL(error_insufficient_buffer);
    }
    std::memcpy(buffer, arg->value, std::size_t(needed) * sizeof(char16_t));
    *length = arg->length;
    return 0;
}

const char16_t* data_arg_nts_text(const data_arg_nts* arg) noexcept { return arg ? arg->value : nullptr; }

std::u16string data_arg_nts_string(const data_arg_nts* arg) {
    if (!arg || !arg->value)
        return {};
    return std::u16string(arg->value, arg->length);
}

int data_arg_nts_write(ipc_filter* filter, const data_arg_nts* arg) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_write(filter, arg));
    // The stored copy always ends in a NUL, so text and NUL go out together.
    ZRPTPIPC_TRY(write_nts_terminated(filter, arg->value, arg->length));
    return 0;
}

int data_arg_nts_read(ipc_filter* filter, data_arg_nts* arg, const data_header* given) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    debug_trace(kModule, __LINE__, L"RECV DATA_ARG_NTS ...");
    ZRPTPIPC_TRY(data_arg_head_read(filter, arg, given));
    char16_t* text;
    std::uint32_t length;
    // Receives into locals, so a failure here leaves the old text and length in place, although
    // the head has already been read into the record.
    ZRPTPIPC_TRY(detail::read_owned_text(kModule, filter, &text, &length));
    detail::free_text(arg->value);
    arg->value = text;
    arg->length = length;
    return 0;
}

}  // namespace zrptpipc
