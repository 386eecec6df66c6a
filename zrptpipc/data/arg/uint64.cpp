/*
 * Binds the shared scalar templates to the 64-bit argument: the type id goes in at creation, the
 * token function goes in as a lambda at write and read, and only the delete is done here directly.
 */
#include "zrptpipc/data/arg/uint64.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {
constexpr const wchar_t* kModule = L"zrptpipc/data/arg/uint64";
}

data_arg_uint64* data_arg_uint64_new() noexcept { return detail::scalar_new<data_arg_uint64>(kModule, type_id_uint64); }
void data_arg_uint64_init(data_arg_uint64* arg) noexcept { detail::scalar_init(arg, type_id_uint64); }
void data_arg_uint64_clear(data_arg_uint64* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_uint64_delete(data_arg_uint64* arg) noexcept { delete arg; }

int data_arg_uint64_set(data_arg_uint64* arg, std::uint64_t value) noexcept {
    return detail::scalar_set(kModule, arg, std::uint64_t(value));
}

int data_arg_uint64_get(const data_arg_uint64* arg, std::uint64_t* value) noexcept {
    std::uint64_t raw;
    const int rc = detail::scalar_get(kModule, arg, &raw);
    // An absent argument returns a failure and still stores 0 in *value, since this test looks at
    // the pointers and not at rc. Callers need the return code to tell that 0 from a stored one.
    if (value && arg)
        *value = std::uint64_t(raw);
    return rc;
}

int data_arg_uint64_write(ipc_filter* filter, const data_arg_uint64* arg) noexcept {
    return detail::scalar_write(kModule, filter, arg, [](ipc_filter* f, std::uint64_t v) { return write_uint64(f, v); });
}

int data_arg_uint64_read(ipc_filter* filter, data_arg_uint64* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, [](ipc_filter* f, std::uint64_t* v) { return read_uint64(f, v); });
}

}  // namespace zrptpipc
