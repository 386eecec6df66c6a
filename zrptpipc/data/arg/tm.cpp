/*
 * Carries a calendar time as a scalar argument whose value is a struct. The shared scalar
 * templates handle the record itself and call write_value and read_value for the payload; both
 * walk the same member-pointer table, which keeps the two directions in the same field order. Two
 * helpers convert to and from std::tm.
 */
#include "zrptpipc/data/arg/tm.h"

#include "zrptpipc/_impl/data/scalar.h"

namespace zrptpipc {
namespace {

constexpr const wchar_t* kModule = L"zrptpipc/data/arg/tm";

// The nine calendar fields in wire order.
std::int32_t tm_value::* const kFields[9] = {&tm_value::tm_sec,  &tm_value::tm_min,  &tm_value::tm_hour,
                                             &tm_value::tm_mday, &tm_value::tm_mon,  &tm_value::tm_year,
                                             &tm_value::tm_wday, &tm_value::tm_yday, &tm_value::tm_isdst};

int write_value(ipc_filter* filter, const tm_value& value) noexcept {
    for (auto field : kFields)
        ZRPTPIPC_TRY(write_uint32(filter, std::uint32_t(value.*field)));
    ZRPTPIPC_TRY(write_uint64(filter, value.extra));
    return 0;
}

int read_value(ipc_filter* filter, tm_value* value) noexcept {
    for (auto field : kFields) {
        std::uint32_t word;
        ZRPTPIPC_TRY(read_uint32(filter, &word));
        value->*field = std::int32_t(word);
    }
    // Follows the nine fields as a 64-bit token and must be consumed even by a caller with no use
    // for it, or the next read would start in the middle of this value.
    ZRPTPIPC_TRY(read_uint64(filter, &value->extra));
    return 0;
}

}  // namespace

data_arg_tm* data_arg_tm_new() noexcept { return detail::scalar_new<data_arg_tm>(kModule, type_id_tm); }
void data_arg_tm_init(data_arg_tm* arg) noexcept { detail::scalar_init(arg, type_id_tm); }
void data_arg_tm_clear(data_arg_tm* arg) noexcept { detail::scalar_clear(arg); }
void data_arg_tm_delete(data_arg_tm* arg) noexcept { delete arg; }
int data_arg_tm_set(data_arg_tm* arg, const tm_value& value) noexcept { return detail::scalar_set(kModule, arg, value); }
int data_arg_tm_get(const data_arg_tm* arg, tm_value* value) noexcept { return detail::scalar_get(kModule, arg, value); }

int data_arg_tm_write(ipc_filter* filter, const data_arg_tm* arg) noexcept {
    return detail::scalar_write(kModule, filter, arg, write_value);
}

int data_arg_tm_read(ipc_filter* filter, data_arg_tm* arg, const data_header* given) noexcept {
    return detail::scalar_read(kModule, filter, arg, given, read_value);
}

tm_value tm_value_from(const std::tm& time) noexcept {
    // Initialises by position, so the order here must match the declaration of tm_value; the final
    // 0 is extra.
    return tm_value{time.tm_sec,  time.tm_min,  time.tm_hour, time.tm_mday, time.tm_mon,
                    time.tm_year, time.tm_wday, time.tm_yday, time.tm_isdst, 0};
}

std::tm tm_value_to_tm(const tm_value& value) noexcept {
    // Value-initialised because some C libraries add members to std::tm, such as a zone offset,
    // that the assignments below do not cover. The extra word has no counterpart and is dropped.
    std::tm time{};
    time.tm_sec = value.tm_sec;
    time.tm_min = value.tm_min;
    time.tm_hour = value.tm_hour;
    time.tm_mday = value.tm_mday;
    time.tm_mon = value.tm_mon;
    time.tm_year = value.tm_year;
    time.tm_wday = value.tm_wday;
    time.tm_yday = value.tm_yday;
    time.tm_isdst = value.tm_isdst;
    return time;
}

}  // namespace zrptpipc
