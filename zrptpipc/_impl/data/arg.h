// Head shared by every data argument record, and its wire form: uint16 term
// id, uint16 op id, uint32 type id (together the data header), bool absent.
#pragma once

#include <cstdint>

#include "zrptpipc/_impl/_io.h"

namespace zrptpipc {

// Every typed record (zrptpipc/data/arg/...) derives from this head; the
// type id tells which one a data_arg* is.
struct data_arg {
    std::uint16_t term_id;  // 0 in what the client sends; set by the proxy in data messages
    std::uint16_t op_id;
    std::uint32_t type_id;
    std::uint8_t absent;    // 1 = no value given; every record starts absent
};

// Sets the type id, zeroes term and op id, marks absent.
void data_arg_head_init(data_arg* arg, std::uint32_t type_id) noexcept;

// Writes term id, op id, type id and the absent flag.
int data_arg_head_write(ipc_filter* filter, const data_arg* arg) noexcept;
// Reads (or copies from `given`) the data header and reads the absent flag.
// The header's type id must be the record's (else 65532).
int data_arg_head_read(ipc_filter* filter, data_arg* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
