// Outcome codes the proxy reports with an operation's result or with a failed
// file, and what the layer makes of them.
#pragma once

#include <QString>
#include <cstdint>

namespace fs {

namespace reason {
inline constexpr std::uint16_t none = 0x0000;
inline constexpr std::uint16_t file_not_found = 0xA001;
inline constexpr std::uint16_t permission_denied = 0xA003;
inline constexpr std::uint16_t checksum_mismatch = 0xA004;
inline constexpr std::uint16_t write_error = 0xA005;
inline constexpr std::uint16_t read_error = 0xA008;
inline constexpr std::uint16_t session_idle_timeout = 0x9FFB;
inline constexpr std::uint16_t operation_ended_unexpectedly = 0x9FFC;
inline constexpr std::uint16_t terminated_by_user = 0x9FFD;
inline constexpr std::uint16_t session_aborted = 0x9FFE;
inline constexpr std::uint16_t server_busy = 0xB001;
inline constexpr std::uint16_t connecting_failed = 0xB002;
inline constexpr std::uint16_t protocol_version_incompatible = 0xBFFA;
inline constexpr std::uint16_t connection_unavailable = 0xBFFC;
inline constexpr std::uint16_t protocol_error = 0xBFFF;
inline constexpr std::uint16_t internal_error = 0xFFFE;
inline constexpr std::uint16_t unclassified_error = 0xFFFF;
}  // namespace reason

// The user text of a reason, translated; empty for a code without text. The
// brief form leaves out the advice lines where the table allows it.
QString reasonText(std::uint16_t reason, bool brief = false);

// Reasons that the facade reports with the generic connection context.
bool isConnectionClassReason(std::uint16_t reason);

// Reasons that mean the connection to the server is gone.
bool isDisconnectReason(std::uint16_t reason);

}  // namespace fs
