// The uint64 data argument: one uint64 token on the wire.
#pragma once

#include <cstdint>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

struct data_arg_uint64 : data_arg {
    std::uint64_t value;
};

// Allocates and inits; null with 8 when memory is short.
data_arg_uint64* data_arg_uint64_new() noexcept;
// Type id set, term and op id 0, absent, value 0.
void data_arg_uint64_init(data_arg_uint64* arg) noexcept;
// Back to absent and 0 (the type and ids stay).
void data_arg_uint64_clear(data_arg_uint64* arg) noexcept;
// Frees; null is ignored.
void data_arg_uint64_delete(data_arg_uint64* arg) noexcept;
// Stores the value and marks the argument present.
int data_arg_uint64_set(data_arg_uint64* arg, std::uint64_t value) noexcept;
// Stores the value (0 when absent) in *value; an absent argument fails with 1235.
int data_arg_uint64_get(const data_arg_uint64* arg, std::uint64_t* value) noexcept;
// The argument's tokens: head, then the value (written even when absent).
int data_arg_uint64_write(ipc_filter* filter, const data_arg_uint64* arg) noexcept;
// Reads head and value; `given` is the data header when already read, else null.
int data_arg_uint64_read(ipc_filter* filter, data_arg_uint64* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
