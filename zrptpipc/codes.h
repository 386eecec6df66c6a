// Numbers fixed by the wire format and by the proxy: error codes, result
// codes, reason codes, message kinds, token codes and flags, command
// families, data argument type ids. Event kinds and confirmation
// sub-commands are in zrptpipc/events.h.
#pragma once

#include <cstdint>

namespace zrptpipc {

// Error codes the codec sets itself (platform::set_last_error). They keep the
// numbers the proxy and the client compare against. Operating-system failures
// report their errno value instead.
inline constexpr std::uint32_t error_not_enough_memory = 8;       // allocation failed
inline constexpr std::uint32_t error_invalid_parameter = 87;      // null pointer, kind above 31, unknown type
inline constexpr std::uint32_t error_insufficient_buffer = 122;   // string buffer too small; length returned
inline constexpr std::uint32_t error_request_aborted = 1235;      // nesting, absent value, full sequence
inline constexpr std::uint32_t error_malformed = 0xFFFC;          // malformed token or string too long
inline constexpr std::uint32_t error_unexpected_size = 0xFFFD;    // I/O reported more bytes than asked
inline constexpr std::uint32_t error_unknown = 0xFFFF;            // unknown family (used by the receivers)
// The peer closed the pipe (a read returned no bytes): reported as EPIPE.
inline constexpr std::uint32_t error_broken_pipe = 32;

// Result codes of the client's handler, sender, receiver and dispatcher.
// Four are the error codes above under the name of what they mean there.
namespace result {
inline constexpr std::uint16_t success = 0;
inline constexpr std::uint16_t memory_short = error_not_enough_memory;
inline constexpr std::uint16_t unknown_message = error_invalid_parameter;  // unknown command or type
inline constexpr std::uint16_t nothing_to_act_on = error_request_aborted;  // no sender, no request, slot taken
inline constexpr std::uint16_t busy = 0xFFFB;                               // busy or timed out
inline constexpr std::uint16_t failure = error_unknown;
}  // namespace result

// Reason codes: the outcome of a connect, an operation or a failed file, as
// the proxy reports it. 0x8000 and above are errors.
namespace reason {
inline constexpr std::uint16_t none = 0x0000;
inline constexpr std::uint16_t error_threshold = 0x8000;
inline constexpr std::uint16_t authentication_failed = 0x9008;
inline constexpr std::uint16_t session_idle_timeout = 0x9FFB;
inline constexpr std::uint16_t operation_ended_unexpectedly = 0x9FFC;
inline constexpr std::uint16_t terminated_by_user = 0x9FFD;
inline constexpr std::uint16_t session_aborted = 0x9FFE;
inline constexpr std::uint16_t file_not_found = 0xA001;
inline constexpr std::uint16_t permission_denied = 0xA003;
inline constexpr std::uint16_t checksum_mismatch = 0xA004;
inline constexpr std::uint16_t write_error = 0xA005;
inline constexpr std::uint16_t read_error = 0xA008;
inline constexpr std::uint16_t server_busy = 0xB001;
inline constexpr std::uint16_t connecting_failed = 0xB002;
inline constexpr std::uint16_t protocol_version_incompatible = 0xBFFA;
inline constexpr std::uint16_t connection_unavailable = 0xBFFC;
inline constexpr std::uint16_t protocol_error = 0xBFFF;
inline constexpr std::uint16_t internal_error = 0xFFFE;
inline constexpr std::uint16_t unclassified_error = 0xFFFF;
constexpr bool is_error(std::uint16_t code) noexcept { return code >= error_threshold; }
}  // namespace reason

// Message kinds (the code byte of the begin and end tokens).
inline constexpr std::uint8_t kind_cmdreq = 1;
inline constexpr std::uint8_t kind_cmdresp = 2;
inline constexpr std::uint8_t kind_data = 3;
inline constexpr std::uint8_t kind_max = 31;

// Token flags.
inline constexpr std::uint8_t flag_value = 0x80;
inline constexpr std::uint8_t flag_container = 0x40;
inline constexpr std::uint8_t flag_closing = 0x10;
inline constexpr std::uint8_t flag_null = 0x01;

// Value token codes.
inline constexpr std::uint8_t code_bool = 0xE0;
inline constexpr std::uint8_t code_uint8 = 0xE1;
inline constexpr std::uint8_t code_uint16 = 0xE2;
inline constexpr std::uint8_t code_uint32 = 0xE3;
inline constexpr std::uint8_t code_uint64 = 0xE4;
inline constexpr std::uint8_t code_nts = 0xFE;

// Codes whose header carries a length word when flagged value or container.
constexpr bool code_has_length(std::uint8_t code) noexcept {
    return code == 0xF1 || code == 0xFD || code == 0xFE || code == 0xFF;
}
constexpr bool header_has_length(std::uint8_t code, std::uint8_t flags) noexcept {
    return code_has_length(code) && (flags & (flag_value | flag_container)) != 0;
}

// A string argument holds fewer than this many characters (L fits 16 bits).
inline constexpr std::uint32_t nts_max_chars = 65535;

// Command id: byte 3 family, byte 2 command, byte 1 sub-command, byte 0 zero.
inline constexpr std::uint8_t family_term = 0x01;
inline constexpr std::uint8_t family_operation = 0x02;
inline constexpr std::uint8_t family_proc = 0x03;
constexpr std::uint8_t family_of(std::uint32_t id) noexcept { return std::uint8_t(id >> 24); }
constexpr std::uint8_t command_of(std::uint32_t id) noexcept { return std::uint8_t(id >> 16); }
constexpr std::uint8_t subcommand_of(std::uint32_t id) noexcept { return std::uint8_t(id >> 8); }

// Data argument type id: byte 3 argument family, byte 2 value kind, byte 1
// element kind of a sequence, byte 0 zero.
inline constexpr std::uint8_t family_data_arg = 0x01;
inline constexpr std::uint8_t value_kind_bool = 0x01;
inline constexpr std::uint8_t value_kind_uint8 = 0x02;
inline constexpr std::uint8_t value_kind_uint16 = 0x03;
inline constexpr std::uint8_t value_kind_uint32 = 0x04;
inline constexpr std::uint8_t value_kind_uint64 = 0x05;
inline constexpr std::uint8_t value_kind_nts = 0x12;
inline constexpr std::uint8_t value_kind_tm = 0x13;
inline constexpr std::uint8_t value_kind_seq = 0x21;
inline constexpr std::uint8_t value_kind_nseq = 0x22;
constexpr std::uint8_t value_kind_of(std::uint32_t type_id) noexcept { return std::uint8_t(type_id >> 16); }
constexpr std::uint8_t element_kind_of(std::uint32_t type_id) noexcept { return std::uint8_t(type_id >> 8); }

inline constexpr std::uint32_t type_id_bool = 0x01010000;
inline constexpr std::uint32_t type_id_uint8 = 0x01020000;
inline constexpr std::uint32_t type_id_uint16 = 0x01030000;
inline constexpr std::uint32_t type_id_uint32 = 0x01040000;
inline constexpr std::uint32_t type_id_uint64 = 0x01050000;
inline constexpr std::uint32_t type_id_nts = 0x01120000;
inline constexpr std::uint32_t type_id_tm = 0x01130000;
inline constexpr std::uint32_t type_id_seq_uint16 = 0x01210300;
inline constexpr std::uint32_t type_id_seq_nts = 0x01211200;
inline constexpr std::uint32_t type_id_nseq_nts = 0x01221200;

}  // namespace zrptpipc
