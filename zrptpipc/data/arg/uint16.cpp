/*
 * Keeps a uint16 as a scalar argument by binding the shared scalar templates to its type id and to
 * the uint16 token functions; record handling and transfer happen in those templates.
 */
#include "zrptpipc/data/arg/uint16.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/uint16";
}

data_arg_uint16* data_arg_uint16_new() noexcept { return detail::scalar_new<data_arg_uint16>(kModule, type_id_uint16); }
void data_arg_uint16_init(data_arg_uint16* arg) noexcept { detail::scalar_init(arg, type_id_uint16); }
void data_arg_uint16_clear(data_arg_uint16* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_uint16_delete(data_arg_uint16* arg) noexcept { delete arg; }

int data_arg_uint16_set(data_arg_uint16* arg, std::uint16_t value) noexcept {
    return detail::scalar_set(kModule, arg, std::uint16_t(value));
}

int data_arg_uint16_get(const data_arg_uint16* arg, std::uint16_t* value) noexcept {
    std::uint16_t raw;
    const int rc = detail::scalar_get(kModule, arg, &raw);
    // Runs whatever rc says, so a failed get on an absent argument still stores a value and
    // callers must check the return code. Without an arg there is nothing to hand over, and *value
    // keeps its old content.
    if (value && arg)
        *value = std::uint16_t(raw);
    return rc;
}

int data_arg_uint16_write(ipc_filter* filter, const data_arg_uint16* arg) noexcept {
    return detail::scalar_write(kModule, filter, arg, [](ipc_filter* f, std::uint16_t v) { return write_uint16(f, v); });
}

int data_arg_uint16_read(ipc_filter* filter, data_arg_uint16* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, [](ipc_filter* f, std::uint16_t* v) { return read_uint16(f, v); });
}

}  // namespace zrptpipc
