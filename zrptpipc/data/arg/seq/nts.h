// Fixed sequence of strings (seq/nts): a uint8 token with the count, then
// that many string tokens (a null element is the null string).
#pragma once

#include <cstdint>
#include <string_view>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

struct data_arg_seq_nts : data_arg {
    static constexpr int max_count = 255;
    std::uint8_t count;
    char16_t* elements[256];  // owned, NUL-terminated; null = null string
};

data_arg_seq_nts* data_arg_seq_nts_new() noexcept;
void data_arg_seq_nts_init(data_arg_seq_nts* arg) noexcept;
// Frees every element; count 0, absent.
void data_arg_seq_nts_clear(data_arg_seq_nts* arg) noexcept;
void data_arg_seq_nts_delete(data_arg_seq_nts* arg) noexcept;
// Appends a copy (null appends a null element): 1235 when 255 are held,
// 65532 for 65535 or more characters, 8 on short memory. Absent flag unchanged.
int data_arg_seq_nts_append(data_arg_seq_nts* arg, const char16_t* text) noexcept;
int data_arg_seq_nts_append(data_arg_seq_nts* arg, std::u16string_view text) noexcept;
int data_arg_seq_nts_write(ipc_filter* filter, const data_arg_seq_nts* arg) noexcept;
int data_arg_seq_nts_read(ipc_filter* filter, data_arg_seq_nts* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
