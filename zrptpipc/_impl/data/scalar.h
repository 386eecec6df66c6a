// Shared body of the single-value argument types (bool, uint8 ... uint64,
// tm): every one of them is a head plus a trivially copyable value.
#pragma once

#include <new>

#include "zrptpipc/_impl/data/arg.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc::detail {

template <class Arg>
void scalar_init(Arg* arg, std::uint32_t type_id) noexcept {
    if (!arg)
        return;
    data_arg_head_init(arg, type_id);
    arg->value = {};
}

template <class Arg>
Arg* scalar_new(const wchar_t* module, std::uint32_t type_id) noexcept {
    // Default initialisation may leave the fields unset, so the record is usable only after
    // scalar_init below.
    auto* arg = new (std::nothrow) Arg;
    if (!arg) {
        fail(module, __LINE__, error_not_enough_memory);
        return nullptr;
    }
    scalar_init(arg, type_id);
    return arg;
}

template <class Arg>
void scalar_clear(Arg* arg) noexcept {
    if (!arg)
        return;
    // Unlike scalar_init this keeps term id, op id and type id, so a cleared record can still be
    // read into or sent as the same type.
    arg->absent = 1;
    arg->value = {};
}

template <class Arg, class Value>
int scalar_set(const wchar_t* module, Arg* arg, const Value& value) noexcept {
    if (!arg)
        return fail(module, __LINE__, error_invalid_parameter);
    arg->value = value;
    arg->absent = 0;
    return 0;
}

template <class Arg, class Value>
int scalar_get(const wchar_t* module, const Arg* arg, Value* value) noexcept {
    if (!arg || !value)
        return fail(module, __LINE__, error_invalid_parameter);
    *value = arg->value;
    // The value has been copied out by now, so after scalar_init or scalar_clear a caller that
    // gets this failure still holds the default value.
    if (arg->absent)
        return fail(module, __LINE__, error_request_aborted);
    return 0;
}

// `write_value(filter, value)` / `read_value(filter, &value)` handle the value tokens.
template <class Arg, class WriteValue>
int scalar_write(const wchar_t* module, ipc_filter* filter, const Arg* arg, WriteValue write_value) noexcept {
    if (!filter || !arg)
        return fail(module, __LINE__, error_invalid_parameter);
    // The value is written even when the absent flag is set, so the record has the same sequence
    // of parts either way. A head that fails stops the value from being written.
    if (data_arg_head_write(filter, arg) != 0 || write_value(filter, arg->value) != 0)
        return error_trace(module, __LINE__);
    return 0;
}

template <class Arg, class ReadValue>
int scalar_read(const wchar_t* module, ipc_filter* filter, Arg* arg, const data_header* given,
                ReadValue read_value) noexcept {
    if (!filter || !arg)
        return fail(module, __LINE__, error_invalid_parameter);
    // The head read compares type ids, so the record needs scalar_init first. If only the value
    // read fails, the ids and the absent flag already hold the new message's data.
    if (data_arg_head_read(filter, arg, given) != 0 || read_value(filter, &arg->value) != 0)
        return error_trace(module, __LINE__);
    return 0;
}

}  // namespace zrptpipc::detail
