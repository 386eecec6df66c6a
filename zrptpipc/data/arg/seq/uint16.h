// Fixed sequence of uint16 (seq/uint16): a uint8 token with the count, then
// that many uint16 tokens. Callers fill count and elements directly or append.
#pragma once

#include <cstdint>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

struct data_arg_seq_uint16 : data_arg {
    static constexpr int max_count = 255;
    std::uint8_t count;
    std::uint16_t elements[256];
};

data_arg_seq_uint16* data_arg_seq_uint16_new() noexcept;
void data_arg_seq_uint16_init(data_arg_seq_uint16* arg) noexcept;
// Count 0, absent.
void data_arg_seq_uint16_clear(data_arg_seq_uint16* arg) noexcept;
void data_arg_seq_uint16_delete(data_arg_seq_uint16* arg) noexcept;
// Adds one element; 1235 when 255 are held. Leaves the absent flag as it is.
int data_arg_seq_uint16_append(data_arg_seq_uint16* arg, std::uint16_t value) noexcept;
int data_arg_seq_uint16_write(ipc_filter* filter, const data_arg_seq_uint16* arg) noexcept;
int data_arg_seq_uint16_read(ipc_filter* filter, data_arg_seq_uint16* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
