// The calendar time (tm) data argument: nine uint32 tokens with the fields
// of the standard broken-down time, then one uint64 token.
#pragma once

#include <cstdint>
#include <ctime>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

// Field order is the wire order.
struct tm_value {
    std::int32_t tm_sec;
    std::int32_t tm_min;
    std::int32_t tm_hour;
    std::int32_t tm_mday;
    std::int32_t tm_mon;
    std::int32_t tm_year;
    std::int32_t tm_wday;
    std::int32_t tm_yday;
    std::int32_t tm_isdst;
    std::uint64_t extra;  // meaning fixed by the proxy; read and passed on
};

struct data_arg_tm : data_arg {
    tm_value value;
};

data_arg_tm* data_arg_tm_new() noexcept;
void data_arg_tm_init(data_arg_tm* arg) noexcept;
void data_arg_tm_clear(data_arg_tm* arg) noexcept;
void data_arg_tm_delete(data_arg_tm* arg) noexcept;
int data_arg_tm_set(data_arg_tm* arg, const tm_value& value) noexcept;
// Stores the value (zero when absent); absent fails with 1235.
int data_arg_tm_get(const data_arg_tm* arg, tm_value* value) noexcept;
int data_arg_tm_write(ipc_filter* filter, const data_arg_tm* arg) noexcept;
int data_arg_tm_read(ipc_filter* filter, data_arg_tm* arg, const data_header* given) noexcept;

// Conversions to and from the C library's broken-down time (extra stays 0 / is dropped).
tm_value tm_value_from(const std::tm& time) noexcept;
std::tm tm_value_to_tm(const tm_value& value) noexcept;

}  // namespace zrptpipc
