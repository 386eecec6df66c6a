// Growable sequence of strings (nseq/nts): uint32 token count, uint32 token
// capacity, then count string tokens.
#pragma once

#include <cstdint>
#include <string_view>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

struct data_arg_nseq_nts : data_arg {
    std::uint32_t count;
    std::uint32_t capacity;  // steps by 256; sent on the wire as it is
    char16_t** elements;  // owned array of owned strings (null element = null string)
    std::uint32_t allocated;  // slots of `elements`, at least `capacity`
};

inline constexpr std::uint32_t nseq_growth = 256;

data_arg_nseq_nts* data_arg_nseq_nts_new() noexcept;
void data_arg_nseq_nts_init(data_arg_nseq_nts* arg) noexcept;
// Frees the elements and the array; count and capacity 0, absent.
void data_arg_nseq_nts_clear(data_arg_nseq_nts* arg) noexcept;
void data_arg_nseq_nts_delete(data_arg_nseq_nts* arg) noexcept;
// Appends a copy, growing the array by 256 slots when full: 1235 when the
// count is 0xFFFFFFFF, 65532 for 65535 or more characters, 8 on short
// memory. Absent flag unchanged.
int data_arg_nseq_nts_append(data_arg_nseq_nts* arg, const char16_t* text) noexcept;
int data_arg_nseq_nts_append(data_arg_nseq_nts* arg, std::u16string_view text) noexcept;
int data_arg_nseq_nts_write(ipc_filter* filter, const data_arg_nseq_nts* arg) noexcept;
// Reads up to the announced count, growing as elements arrive (memory follows
// the bytes actually received, not the count word).
int data_arg_nseq_nts_read(ipc_filter* filter, data_arg_nseq_nts* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
