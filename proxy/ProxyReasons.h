// Reason codes the proxy chooses for its results and events.
#pragma once

#include <cstdint>

namespace proxy::reason {
constexpr std::uint16_t kFileNotFound = 0xA001;
constexpr std::uint16_t kPermissionDenied = 0xA003;
constexpr std::uint16_t kWriteError = 0xA005;
constexpr std::uint16_t kReadError = 0xA008;
constexpr std::uint16_t kAuthFailed = 0x9008;
constexpr std::uint16_t kEndedUnexpectedly = 0x9FFC;
constexpr std::uint16_t kUserAbort = 0x9FFD;
constexpr std::uint16_t kBusy = 0xB001;
constexpr std::uint16_t kConnectFailed = 0xB002;
constexpr std::uint16_t kConnectionLost = 0xBFFC;
constexpr std::uint16_t kInternal = 0xFFFE;
// A request the proxy does not serve (unknown command, operation or state).
constexpr std::uint16_t kRefused = 0xFFFF;
}  // namespace proxy::reason
