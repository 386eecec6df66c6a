/*
 * Makes and frees heap copies of UTF-16 text, either from a view in memory or from a string token
 * on the filter. For text to be sent, bounded_view limits the scan and copy_sendable_text refuses
 * what is too long before it allocates through copy_text. Incoming text comes from
 * read_owned_text, which asks for the size first and then fetches the units. Buffers from both
 * paths belong to the caller and go back through free_text.
 */
#include "zrptpipc/_impl/data/text.h"

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc::detail {

std::uint32_t bounded_length(const char16_t* text, std::uint32_t limit) noexcept {
    std::uint32_t n = 0;
    // The limit is tested first, so text[limit] is never touched.
    while (n < limit && text[n] != u'\0')
        ++n;
    return n;
}

char16_t* copy_text(std::u16string_view text) noexcept {
    auto* copy = new (std::nothrow) char16_t[text.size() + 1];
    if (!copy)
        return nullptr;
    // An empty view may hold a null pointer, which memcpy must not be given even for 0 bytes.
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = u'\0';
    return copy;
}

std::u16string_view bounded_view(const char16_t* text) noexcept {
    return std::u16string_view(text, bounded_length(text, nts_max_chars));
}

int copy_sendable_text(const wchar_t* module, std::u16string_view text, char16_t** copy) noexcept {
    if (text.size() >= nts_max_chars)
        return fail(module, __LINE__, error_malformed);
    *copy = copy_text(text);
    if (!*copy)
        return fail(module, __LINE__, error_not_enough_memory);
    return 0;
}

void free_text(char16_t* text) noexcept { delete[] text; }

int read_owned_text(const wchar_t* module, ipc_filter* filter, char16_t** text, std::uint32_t* length) noexcept {
    *text = nullptr;
    *length = 0;
    std::uint32_t units = 0;
    bool is_null = false;
    // First phase: the header tells how many units to allocate (at most 65535).
    if (read_nts(filter, nullptr, &units, &is_null) == 0)
        return fail(module, __LINE__, error_malformed);
    if (platform::last_error() != error_insufficient_buffer)
        return error_trace(module, __LINE__);
    // At least one unit is allocated so that the terminator of an empty string has a place.
    auto* buffer = new (std::nothrow) char16_t[units != 0 ? units : 1];
    if (!buffer)
        return fail(module, __LINE__, error_not_enough_memory);
    if (read_nts(filter, buffer, &units, &is_null) != 0) {
        delete[] buffer;
        return error_trace(module, __LINE__);
    }
    // The flag is looked at only after the second call, so a null string goes through both phases
    // too; it ends with null text and length 0, which keeps it distinct from an empty string.
    if (is_null) {
        delete[] buffer;
        return 0;
    }
    buffer[units] = u'\0';  // an L of 0 on a non-null string reads as empty
    *text = buffer;
    *length = units;
    return 0;
}

}  // namespace zrptpipc::detail
