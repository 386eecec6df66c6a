// Reason codes the proxy chooses for its results and events, under the
// proxy's own names for the codec's reason codes.
#pragma once

#include "zrptpipc/codes.h"

#include <cstdint>

namespace proxy::reason {
namespace codes = zrptpipc::reason;
constexpr std::uint16_t kFileNotFound = codes::file_not_found;
constexpr std::uint16_t kPermissionDenied = codes::permission_denied;
constexpr std::uint16_t kWriteError = codes::write_error;
constexpr std::uint16_t kReadError = codes::read_error;
constexpr std::uint16_t kAuthFailed = codes::authentication_failed;
constexpr std::uint16_t kEndedUnexpectedly = codes::operation_ended_unexpectedly;
constexpr std::uint16_t kUserAbort = codes::terminated_by_user;
constexpr std::uint16_t kBusy = codes::server_busy;
constexpr std::uint16_t kConnectFailed = codes::connecting_failed;
constexpr std::uint16_t kConnectionLost = codes::connection_unavailable;
constexpr std::uint16_t kInternal = codes::internal_error;
// A request the proxy does not serve (unknown command, operation or state):
// the unclassified error.
constexpr std::uint16_t kRefused = codes::unclassified_error;
}  // namespace proxy::reason
