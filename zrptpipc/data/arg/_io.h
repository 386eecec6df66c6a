// Data arguments by type id: for code that meets an argument whose type is
// only known from the wire (data messages) or that handles any argument.
#pragma once

#include <cstdint>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

// True for the ten type ids of zrptpipc/codes.h.
bool data_arg_type_known(std::uint32_t type_id) noexcept;
// Allocates and inits the record of `type_id`: 87 when unknown, 8 on short memory.
data_arg* data_arg_new(std::uint32_t type_id) noexcept;
// Clears / frees any record by its type id; null is ignored.
void data_arg_clear(data_arg* arg) noexcept;
void data_arg_delete(data_arg* arg) noexcept;
// Writes / reads any record by its type id (87 for an unknown one).
int data_arg_write(ipc_filter* filter, const data_arg* arg) noexcept;
int data_arg_read(ipc_filter* filter, data_arg* arg, const data_header* given) noexcept;

// Whole data message (kind 3): send begin, the argument, send end.
int send_data_message(ipc_filter* filter, const data_arg* arg) noexcept;
// After recv_begin returned kind 3: reads the data header, allocates the
// record of its type and reads it, then receive end. *arg is the new record
// (caller deletes with data_arg_delete) or null on failure.
int recv_data_message_body(ipc_filter* filter, data_arg** arg) noexcept;

}  // namespace zrptpipc
