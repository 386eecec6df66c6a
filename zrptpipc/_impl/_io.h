// Tokens, message frames and message headers on an IPC filter.
//
// Token reads and writes take no lock: each direction is driven by one thread
// at a time. The frame and header functions named send_/recv_ take the
// filter's write or read lock. All return 0 on success and -1 on failure
// with the last-error code set (see zrptpipc/codes.h) and trace lines written.
#pragma once

#include <cstdint>

#include "zrptpipc/_win32/io.h"

namespace zrptpipc {

// --- message headers -------------------------------------------------------

struct cmdreq_header {
    std::uint32_t cmd_id;
    std::uint16_t seq;
};

struct cmdresp_header {
    std::uint32_t cmd_id;
    std::uint16_t seq;
    std::uint16_t result;  // 0 = success
};

// Also the head of every data argument on the wire.
struct data_header {
    std::uint16_t term_id;
    std::uint16_t op_id;
    std::uint32_t type_id;
};

// --- value tokens (header, payload, footer; one write call per part) ---------

int write_bool(ipc_filter* filter, bool value) noexcept;
int write_uint8(ipc_filter* filter, std::uint8_t value) noexcept;
int write_uint16(ipc_filter* filter, std::uint16_t value) noexcept;
int write_uint32(ipc_filter* filter, std::uint32_t value) noexcept;
int write_uint64(ipc_filter* filter, std::uint64_t value) noexcept;
// NUL-terminated text; null writes the null string. 65535 or more characters: 65532.
int write_nts(ipc_filter* filter, const char16_t* text) noexcept;
// `length` characters of `text` (no NUL needed); null `text` writes the null string.
int write_nts(ipc_filter* filter, const char16_t* text, std::uint32_t length) noexcept;
// Same, for a text whose unit at `length` is its NUL: one payload write.
int write_nts_terminated(ipc_filter* filter, const char16_t* text, std::uint32_t length) noexcept;

// Reads one value token of the expected code; anything else fails with 65532.
// A bool payload other than 0 reads as 1.
int read_bool(ipc_filter* filter, std::uint8_t* value) noexcept;
int read_uint8(ipc_filter* filter, std::uint8_t* value) noexcept;
int read_uint16(ipc_filter* filter, std::uint16_t* value) noexcept;
int read_uint32(ipc_filter* filter, std::uint32_t* value) noexcept;
int read_uint64(ipc_filter* filter, std::uint64_t* value) noexcept;

// Two-phase string read. `length` is in/out in code units.
// - buffer null: reads the header (if not pending yet), marks it pending,
//   stores L (characters + NUL; 0 for a null string) in *length, fails with 122.
// - buffer given, *length < L: fails with 122 and stores L (stays pending).
// - buffer given, *length >= L: reads the text and footer, clears pending,
//   stores the length without the NUL in *length, the null flag in *is_null.
// The buffer receives L units (text and NUL); a null string stores nothing.
int read_nts(ipc_filter* filter, char16_t* buffer, std::uint32_t* length, bool* is_null) noexcept;

// --- token parts (for callers that need the raw structure) -------------------

// Reads code, flags and the length word when the rule calls for one; stores
// the header size (2 or 4) in *size. Records last code received.
int read_token_header(ipc_filter* filter, std::uint8_t* code, std::uint8_t* flags, std::uint16_t* length,
                      int* size) noexcept;

// --- message frames ---------------------------------------------------------

// Unlocked: write [kind][0x40] / [kind][0x50]. Kind above 31: 87, nothing written.
int write_begin(ipc_filter* filter, std::uint8_t kind) noexcept;
int write_end(ipc_filter* filter, std::uint8_t kind) noexcept;

// Under the write lock: write the begin token and push the kind on the send
// stack / pop the send stack and write the end token of the popped kind.
int send_begin(ipc_filter* filter, std::uint8_t kind) noexcept;
int send_end(ipc_filter* filter) noexcept;
// Under the read lock: read a begin token (flag 0x40, no length word), push
// its kind and store it / read an end token, pop, and require the popped kind
// (else 1235). A malformed token: 65532.
int recv_begin(ipc_filter* filter, std::uint8_t* kind) noexcept;
int recv_end(ipc_filter* filter) noexcept;

// --- message headers ---------------------------------------------------------

// Unlocked header tokens (encoders and decoders).
int write_cmdreq_header(ipc_filter* filter, const cmdreq_header* header) noexcept;
int write_cmdresp_header(ipc_filter* filter, const cmdresp_header* header) noexcept;
int write_data_header(ipc_filter* filter, const data_header* header) noexcept;
int read_cmdreq_header(ipc_filter* filter, cmdreq_header* header) noexcept;
int read_cmdresp_header(ipc_filter* filter, cmdresp_header* header) noexcept;
int read_data_header(ipc_filter* filter, data_header* header) noexcept;

// Under the read lock: the header reads the receiving side runs after
// recv_begin, before choosing a decoder.
int recv_cmdreq_header(ipc_filter* filter, cmdreq_header* header) noexcept;
int recv_cmdresp_header(ipc_filter* filter, cmdresp_header* header) noexcept;
int recv_data_header(ipc_filter* filter, data_header* header) noexcept;

// For decoders: copies `given` into *header when not null (the header was
// already read by a recv_ call), otherwise reads it from the filter.
int take_cmdreq_header(ipc_filter* filter, cmdreq_header* header, const cmdreq_header* given) noexcept;
int take_cmdresp_header(ipc_filter* filter, cmdresp_header* header, const cmdresp_header* given) noexcept;
int take_data_header(ipc_filter* filter, data_header* header, const data_header* given) noexcept;

}  // namespace zrptpipc
