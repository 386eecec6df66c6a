/*
 * Keeps a bool as a uint8 scalar argument: the shared scalar templates do the storage and
 * transfer, and the functions here convert between the two types and supply the token calls.
 */
#include "zrptpipc/data/arg/bool.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/bool";
}

data_arg_bool* data_arg_bool_new() noexcept { return detail::scalar_new<data_arg_bool>(kModule, type_id_bool); }
void data_arg_bool_init(data_arg_bool* arg) noexcept { detail::scalar_init(arg, type_id_bool); }
void data_arg_bool_clear(data_arg_bool* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_bool_delete(data_arg_bool* arg) noexcept { delete arg; }

int data_arg_bool_set(data_arg_bool* arg, bool value) noexcept {
    return detail::scalar_set(kModule, arg, std::uint8_t(value ? 1 : 0));
}

int data_arg_bool_get(const data_arg_bool* arg, bool* value) noexcept {
    std::uint8_t raw;
    const int rc = detail::scalar_get(kModule, arg, &raw);
    // The value is stored even when rc reports a failure, such as an absent argument; with a null
    // arg, *value is left untouched.
    if (value && arg)
        *value = bool(raw);
    return rc;
}

int data_arg_bool_write(ipc_filter* filter, const data_arg_bool* arg) noexcept {
    // Compares with 0 so that a nonzero byte other than 1 also goes out as true.
    return detail::scalar_write(kModule, filter, arg, [](ipc_filter* f, std::uint8_t v) { return write_bool(f, v != 0); });
}

int data_arg_bool_read(ipc_filter* filter, data_arg_bool* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, [](ipc_filter* f, std::uint8_t* v) { return read_bool(f, v); });
}

}  // namespace zrptpipc
