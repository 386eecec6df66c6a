// The string (nts) data argument: one string token on the wire, the null
// string when the argument holds no text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zrptpipc/_impl/data/arg.h"

namespace zrptpipc {

struct data_arg_nts : data_arg {
    char16_t* value;       // owned, NUL-terminated; null = none
    std::uint32_t length;  // characters without the NUL
};

data_arg_nts* data_arg_nts_new() noexcept;
void data_arg_nts_init(data_arg_nts* arg) noexcept;
// Frees the text; absent again.
void data_arg_nts_clear(data_arg_nts* arg) noexcept;
void data_arg_nts_delete(data_arg_nts* arg) noexcept;

// Null frees any old text and marks the argument absent. Otherwise the text
// must be shorter than 65535 characters (else 65532, old value kept); it is
// copied with its NUL and the argument marked present. 8 on short memory.
int data_arg_nts_set(data_arg_nts* arg, const char16_t* text) noexcept;
// Same for a counted text (always present; may be empty).
int data_arg_nts_set(data_arg_nts* arg, std::u16string_view text) noexcept;

// Absent or without text: 1235. Null buffer or *length below the length with
// NUL: stores that length in *length and fails with 122. Otherwise copies the
// text and NUL and stores the length without the NUL.
int data_arg_nts_get(const data_arg_nts* arg, char16_t* buffer, std::uint32_t* length) noexcept;
// The held text or null (no error code); convenience for callers.
const char16_t* data_arg_nts_text(const data_arg_nts* arg) noexcept;
// The held text as a string, empty when none.
std::u16string data_arg_nts_string(const data_arg_nts* arg);

int data_arg_nts_write(ipc_filter* filter, const data_arg_nts* arg) noexcept;
// Reads head and the string in two phases into a buffer of L code units the
// argument then owns. A null string leaves the argument without text.
int data_arg_nts_read(ipc_filter* filter, data_arg_nts* arg, const data_header* given) noexcept;

}  // namespace zrptpipc
