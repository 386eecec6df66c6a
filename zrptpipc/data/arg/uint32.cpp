/*
 * Gives the uint32 data argument its typed functions by handing all but the delete to the shared
 * scalar templates, which take the type id at creation and a lambda around write_uint32 or
 * read_uint32 for the wire.
 */
#include "zrptpipc/data/arg/uint32.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/uint32";
}

data_arg_uint32* data_arg_uint32_new() noexcept { return detail::scalar_new<data_arg_uint32>(kModule, type_id_uint32); }
void data_arg_uint32_init(data_arg_uint32* arg) noexcept { detail::scalar_init(arg, type_id_uint32); }
void data_arg_uint32_clear(data_arg_uint32* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_uint32_delete(data_arg_uint32* arg) noexcept { delete arg; }

int data_arg_uint32_set(data_arg_uint32* arg, std::uint32_t value) noexcept {
    return detail::scalar_set(kModule, arg, std::uint32_t(value));
}

int data_arg_uint32_get(const data_arg_uint32* arg, std::uint32_t* value) noexcept {
    std::uint32_t raw;
    const int rc = detail::scalar_get(kModule, arg, &raw);
    // The copy hangs on the two pointers and not on rc, so *value is written even when scalar_get
    // fails for a non-null arg. With a null value the caller still gets rc.
    if (value && arg)
        *value = std::uint32_t(raw);
    return rc;
}

int data_arg_uint32_write(ipc_filter* filter, const data_arg_uint32* arg) noexcept {
    return detail::scalar_write(kModule, filter, arg, [](ipc_filter* f, std::uint32_t v) { return write_uint32(f, v); });
}

int data_arg_uint32_read(ipc_filter* filter, data_arg_uint32* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, [](ipc_filter* f, std::uint32_t* v) { return read_uint32(f, v); });
}

}  // namespace zrptpipc
