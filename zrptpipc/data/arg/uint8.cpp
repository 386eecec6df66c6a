/*
 * Supplies the 8-bit argument's functions as one-line calls into the shared scalar templates,
 * which learn the type from the id passed at creation and the wire format from the lambda passed
 * to write and read.
 */
#include "zrptpipc/data/arg/uint8.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/uint8";
}

data_arg_uint8* data_arg_uint8_new() noexcept { return detail::scalar_new<data_arg_uint8>(kModule, type_id_uint8); }
void data_arg_uint8_init(data_arg_uint8* arg) noexcept { detail::scalar_init(arg, type_id_uint8); }
void data_arg_uint8_clear(data_arg_uint8* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_uint8_delete(data_arg_uint8* arg) noexcept { delete arg; }

int data_arg_uint8_set(data_arg_uint8* arg, std::uint8_t value) noexcept {
    return detail::scalar_set(kModule, arg, std::uint8_t(value));
}

int data_arg_uint8_get(const data_arg_uint8* arg, std::uint8_t* value) noexcept {
    std::uint8_t raw;
    const int rc = detail::scalar_get(kModule, arg, &raw);
    // raw is handed on whenever both pointers are set, whatever rc says, so a failing call can
    // still change *value. A null arg leaves the caller's variable as it was.
    if (value && arg)
        *value = std::uint8_t(raw);
    return rc;
}

int data_arg_uint8_write(ipc_filter* filter, const data_arg_uint8* arg) noexcept {
    return detail::scalar_write(kModule, filter, arg, [](ipc_filter* f, std::uint8_t v) { return write_uint8(f, v); });
}

int data_arg_uint8_read(ipc_filter* filter, data_arg_uint8* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, [](ipc_filter* f, std::uint8_t* v) { return read_uint8(f, v); });
}

}  // namespace zrptpipc
