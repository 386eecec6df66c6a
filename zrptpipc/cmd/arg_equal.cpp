/*
 * Compares two data argument records by first matching their heads and then choosing a value
 * comparison by type id. Because the type ids are equal by then, one switch on the first record's
 * id fixes the concrete type of both, and the casts in the helpers rest on that. Values are
 * compared even when both records are marked absent, so leftover values can make two absent
 * records differ.
 */
#include "zrptpipc/cmd/arg_equal.h"

#include <cstring>

#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/bool.h"
#include "zrptpipc/data/arg/nseq/nts.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/seq/nts.h"
#include "zrptpipc/data/arg/seq/uint16.h"
#include "zrptpipc/data/arg/tm.h"
#include "zrptpipc/data/arg/uint16.h"
#include "zrptpipc/data/arg/uint32.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/data/arg/uint8.h"

namespace zrptpipc::cmd {
namespace {

bool same_text(const char16_t* a, const char16_t* b) noexcept
{
    // A u16string_view must not be built from null, so null is settled first: two nulls are equal,
    // null and a text are not.
    if (!a || !b)
        return a == b;
    return std::u16string_view(a) == std::u16string_view(b);
}

bool same_tm(const tm_value& a, const tm_value& b) noexcept
{
    // Members are compared one by one, so padding bytes in the struct can't affect the result.
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst && a.extra == b.extra;
}

template <class T>
const T& as(const data_arg* arg) noexcept
{
    // The cast is unchecked; the caller must already know from type_id that the record is a T.
    return *static_cast<const T*>(arg);
}

template <class T>
bool same_value(const data_arg* a, const data_arg* b) noexcept
{
    return as<T>(a).value == as<T>(b).value;
}

template <class T>
bool same_strings(const T& a, const T& b) noexcept
{
    if (a.count != b.count)
        return false;
    for (std::uint32_t i = 0; i < a.count; ++i)
        if (!same_text(a.elements[i], b.elements[i]))
            return false;
    return true;
}

}  // namespace

bool data_arg_equal(const data_arg* a, const data_arg* b) noexcept
{
    if (!a || !b)
        return a == b;
    if (a->term_id != b->term_id || a->op_id != b->op_id || a->type_id != b->type_id || a->absent != b->absent)
        return false;
    switch (a->type_id) {
    case type_id_bool: return same_value<data_arg_bool>(a, b);
    case type_id_uint8: return same_value<data_arg_uint8>(a, b);
    case type_id_uint16: return same_value<data_arg_uint16>(a, b);
    case type_id_uint32: return same_value<data_arg_uint32>(a, b);
    case type_id_uint64: return same_value<data_arg_uint64>(a, b);
    case type_id_nts: return same_text(as<data_arg_nts>(a).value, as<data_arg_nts>(b).value);
    case type_id_tm: return same_tm(as<data_arg_tm>(a).value, as<data_arg_tm>(b).value);
    case type_id_seq_uint16: {
        const auto& x = as<data_arg_seq_uint16>(a);
        const auto& y = as<data_arg_seq_uint16>(b);
        // Equal counts are required before memcmp, so it stays inside both arrays.
        return x.count == y.count && std::memcmp(x.elements, y.elements, x.count * sizeof x.elements[0]) == 0;
    }
    case type_id_seq_nts: return same_strings(as<data_arg_seq_nts>(a), as<data_arg_seq_nts>(b));
    case type_id_nseq_nts: return same_strings(as<data_arg_nseq_nts>(a), as<data_arg_nseq_nts>(b));
    // A type id without a case compares as unequal, even for a record against itself, so a new
    // type needs its own case.
    default: return false;
    }
}

}  // namespace zrptpipc::cmd
