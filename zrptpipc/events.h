// What the proxy's data messages and confirmation requests mean: the event
// kinds of the terminal, of a transfer and of a raw listing, and the
// sub-commands of the confirmation requests. Both peers use these names.
#pragma once

#include <cstdint>

namespace zrptpipc {

// A data message that opens an event carries a naming uint32:
// bits 31-24 command code C, bits 23-16 flags F, bits 15-0 a low word
// (the reason of a failed file, the end code of a listing).
constexpr std::uint32_t event_naming(std::uint8_t command, std::uint8_t flags, std::uint16_t low = 0) noexcept
{
    return (std::uint32_t(command) << 24) | (std::uint32_t(flags) << 16) | low;
}
constexpr std::uint8_t event_command_of(std::uint32_t naming) noexcept { return std::uint8_t(naming >> 24); }
constexpr std::uint8_t event_flags_of(std::uint32_t naming) noexcept { return std::uint8_t(naming >> 16); }
constexpr std::uint16_t event_low_of(std::uint32_t naming) noexcept { return std::uint16_t(naming & 0xFFFF); }

// Terminal events (op id 0). The command codes carry no meaning of their own
// beyond grouping the events; each (C, F) pair is named after the callback it
// is delivered to.
namespace term_event {
inline constexpr std::uint8_t command_connect = 3;
inline constexpr std::uint8_t command_stat = 6;
inline constexpr std::uint8_t command_auth = 0x13;

// command_connect
inline constexpr std::uint8_t hostname_resolv = 128;
inline constexpr std::uint8_t connect = 64;
inline constexpr std::uint8_t conn_neg = 4;
inline constexpr std::uint8_t sess_neg = 8;
// command_stat
inline constexpr std::uint8_t tcp_stat = 128;
inline constexpr std::uint8_t romt_stat = 64;
inline constexpr std::uint8_t ws_stat = 32;
inline constexpr std::uint8_t mixed_stat = 8;
inline constexpr std::uint8_t op_stat_recording_path = 5;
inline constexpr std::uint8_t stat_recording_path = 1;
// command_auth
inline constexpr std::uint8_t authenticating = 128;
inline constexpr std::uint8_t auth_neg = 64;
}  // namespace term_event

// Transfer events (term id and op id of the transfer). The two command codes
// of each pair are treated alike.
namespace transfer_event {
inline constexpr std::uint8_t command_file = 4;
inline constexpr std::uint8_t command_file_alt = 5;
inline constexpr std::uint8_t command_operation = 20;
inline constexpr std::uint8_t command_operation_alt = 21;
// A command code that no transfer event uses; a transfer refuses it apart.
inline constexpr std::uint8_t command_path = 3;

constexpr bool is_file_command(std::uint8_t c) noexcept { return c == command_file || c == command_file_alt; }
constexpr bool is_operation_command(std::uint8_t c) noexcept
{
    return c == command_operation || c == command_operation_alt;
}

// file commands
inline constexpr std::uint8_t file_transfer_started = 128;
inline constexpr std::uint8_t file_transfer_ended = 64;
inline constexpr std::uint8_t bytes_transferred = 32;
inline constexpr std::uint8_t operation_completed = 8;
inline constexpr std::uint8_t operation_failed = 4;
inline constexpr std::uint8_t file_failed = 2;
// Confirmations: they come as confirmation requests, never as data messages.
inline constexpr std::uint8_t overwrite_confirmation = 1;
inline constexpr std::uint8_t file_confirmation = 16;
// operation commands
inline constexpr std::uint8_t files_accepted = 128;
inline constexpr std::uint8_t directories_accepted = 64;
inline constexpr std::uint8_t listed = 8;
inline constexpr std::uint8_t record_path = 4;
}  // namespace transfer_event

// Raw listing items: C is always this, F a set of bits.
namespace listing_event {
inline constexpr std::uint8_t command_item = 1;
inline constexpr std::uint8_t line = 0x01;       // one line of the listing text
inline constexpr std::uint8_t ending = 0x08;     // the listing has ended
inline constexpr std::uint8_t end_code = 0x10;   // ended, with the exit status in the low word
// Items of these bits are read and passed over; what they mean is the
// proxy's, the client gives them no meaning.
inline constexpr std::uint8_t passed_over_20 = 0x20;
inline constexpr std::uint8_t texts = 0x40;  // a value and two texts
inline constexpr std::uint8_t passed_over_80 = 0x80;
}  // namespace listing_event

// The working-directory operation's one uint32 before its path.
inline constexpr std::uint8_t pwd_event_command = 2;

// Confirmation requests (command byte 0x02 of both families), by sub-command.
namespace confirm {
inline constexpr std::uint8_t command = 0x02;
inline constexpr std::uint8_t known_host = 1;
inline constexpr std::uint8_t user = 2;
inline constexpr std::uint8_t passphrase = 3;
inline constexpr std::uint8_t transfer_initiator = 1;
inline constexpr std::uint8_t transfer_responder = 2;
inline constexpr std::uint8_t transfer_initiator_ff = 3;
inline constexpr std::uint8_t transfer_responder_ff = 4;
}  // namespace confirm

}  // namespace zrptpipc
