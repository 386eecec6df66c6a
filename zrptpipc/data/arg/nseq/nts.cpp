#include "zrptpipc/data/arg/nseq/nts.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zrptpipc/_impl/data/text.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {

// The growable sequence traces under the module name the log format gives it,
// which is not this file's path.
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/nseq/dans__io";

// Makes room for one more element: capacity + 256, capped at 0xFFFFFFFF.
// The storage behind it doubles, so that a long sequence (a hostile one of
// many empty strings, say) costs linear time instead of one copy per 256
// elements; the capacity the record reports keeps its 256 steps.
int grow(data_arg_nseq_nts* arg) noexcept {
    if (arg->count < arg->capacity)
        return 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(std::uint64_t(arg->capacity) + nseq_growth, 0xFFFFFFFFu);
    if (wanted <= arg->capacity)
        return ZRPTPIPC_FAIL(error_request_aborted);
    if (wanted > arg->allocated) {
        const std::uint64_t slots = std::max<std::uint64_t>(
            wanted, std::min<std::uint64_t>(std::uint64_t(arg->allocated) * 2, 0xFFFFFFFFu));
        auto** elements = new (std::nothrow) char16_t*[slots];
        if (!elements)
            return ZRPTPIPC_FAIL(error_not_enough_memory);
        if (arg->count != 0)
            std::memcpy(elements, arg->elements, sizeof(char16_t*) * arg->count);
        delete[] arg->elements;
        arg->elements = elements;
        arg->allocated = std::uint32_t(slots);
    }
    arg->capacity = std::uint32_t(wanted);
    return 0;
}

// Takes ownership of `text` (may be null) as the next element.
int push(data_arg_nseq_nts* arg, char16_t* text) noexcept {
    if (arg->count == 0xFFFFFFFFu) {
        detail::free_text(text);
        return ZRPTPIPC_FAIL(error_request_aborted);
    }
    if (grow(arg) != 0) {
        detail::free_text(text);
        return ZRPTPIPC_ERROR_TRACE();
    }
    arg->elements[arg->count++] = text;
    return 0;
}

}  // namespace

data_arg_nseq_nts* data_arg_nseq_nts_new() noexcept {
    auto* arg = new (std::nothrow) data_arg_nseq_nts;
    if (!arg) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    data_arg_nseq_nts_init(arg);
    return arg;
}

void data_arg_nseq_nts_init(data_arg_nseq_nts* arg) noexcept {
    if (!arg)
        return;
    data_arg_head_init(arg, type_id_nseq_nts);
    arg->count = 0;
    arg->capacity = 0;
    arg->elements = nullptr;
    arg->allocated = 0;
}

void data_arg_nseq_nts_clear(data_arg_nseq_nts* arg) noexcept {
    if (!arg)
        return;
    for (std::uint32_t i = 0; i < arg->count; ++i)
        detail::free_text(arg->elements[i]);
    delete[] arg->elements;
    arg->elements = nullptr;
    arg->count = 0;
    arg->capacity = 0;
    arg->allocated = 0;
    arg->absent = 1;
}

void data_arg_nseq_nts_delete(data_arg_nseq_nts* arg) noexcept {
    data_arg_nseq_nts_clear(arg);
    delete arg;
}

int data_arg_nseq_nts_append(data_arg_nseq_nts* arg, const char16_t* text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (!text) {
        ZRPTPIPC_TRY(push(arg, nullptr));
        return 0;
    }
    ZRPTPIPC_TRY(data_arg_nseq_nts_append(arg, detail::bounded_view(text)));
    return 0;
}

int data_arg_nseq_nts_append(data_arg_nseq_nts* arg, std::u16string_view text) noexcept {
    if (!arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (arg->count == 0xFFFFFFFFu)
        return ZRPTPIPC_FAIL(error_request_aborted);
    char16_t* copy;
    ZRPTPIPC_TRY(detail::copy_sendable_text(kModule, text, &copy));
    ZRPTPIPC_TRY(push(arg, copy));
    return 0;
}

int data_arg_nseq_nts_write(ipc_filter* filter, const data_arg_nseq_nts* arg) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_write(filter, arg));
    ZRPTPIPC_TRY(write_uint32(filter, arg->count));
    ZRPTPIPC_TRY(write_uint32(filter, arg->capacity));
    for (std::uint32_t i = 0; i < arg->count; ++i)
        ZRPTPIPC_TRY(write_nts(filter, arg->elements[i]));
    return 0;
}

int data_arg_nseq_nts_read(ipc_filter* filter, data_arg_nseq_nts* arg, const data_header* given) noexcept {
    if (!filter || !arg)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(data_arg_head_read(filter, arg, given));
    std::uint32_t count, capacity;
    ZRPTPIPC_TRY(read_uint32(filter, &count));
    // The sender's capacity says nothing about what we need; it is not used
    // for allocation, and the array grows only as elements actually arrive.
    ZRPTPIPC_TRY(read_uint32(filter, &capacity));
    const std::uint8_t absent = arg->absent;
    data_arg_nseq_nts_clear(arg);
    arg->absent = absent;
    for (std::uint32_t i = 0; i < count; ++i) {
        char16_t* text;
        std::uint32_t length;
        ZRPTPIPC_TRY(detail::read_owned_text(kModule, filter, &text, &length));
        ZRPTPIPC_TRY(push(arg, text));
    }
    return 0;
}

}  // namespace zrptpipc
