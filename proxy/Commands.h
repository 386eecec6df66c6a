// Command ids and reason codes the proxy speaks.
#pragma once

#include <cstdint>

namespace proxy::cmd {
// In this list the top byte groups the ids: 0x03 for the kProc ones, 0x01 for terminal and
// connect, 0x02 for the kCreate and kOp ones.
constexpr std::uint32_t kProcBegin = 0x03010000;
constexpr std::uint32_t kProcEnd = 0x03020000;
constexpr std::uint32_t kTermCreate = 0x01010000;
constexpr std::uint32_t kKnownHost = 0x01020100;
constexpr std::uint32_t kConnectStart = 0x01030100;
constexpr std::uint32_t kConnectIsWorking = 0x01030200;
constexpr std::uint32_t kConnectGetResult = 0x01030300;
constexpr std::uint32_t kBandwidthLimit = 0x01040100;
constexpr std::uint32_t kTermIsWorking = 0x01050000;
constexpr std::uint32_t kTermClose = 0x017F0000;
constexpr std::uint32_t kTermAbort = 0x01810000;
constexpr std::uint32_t kTermOnAbort = 0x01820000;
constexpr std::uint32_t kTermRelease = 0x01FF0000;
constexpr std::uint32_t kCreateTransfer = 0x02010100;
constexpr std::uint32_t kCreateListRaw = 0x02010300;
constexpr std::uint32_t kCreatePwd = 0x02010500;
constexpr std::uint32_t kOpStart = 0x02020000;
constexpr std::uint32_t kOverwriteConfirm = 0x02020100;
constexpr std::uint32_t kOpIsWorking = 0x02030000;
constexpr std::uint32_t kOpShutdown = 0x02040000;
constexpr std::uint32_t kOpGetResult = 0x02050000;
constexpr std::uint32_t kOpAbort = 0x02810000;
constexpr std::uint32_t kOpOnAbort = 0x02820000;
constexpr std::uint32_t kOpRelease = 0x02FF0000;
}  // namespace proxy::cmd

namespace proxy::reason {
// Zero is missing from these reasons because Connector uses it as the result of a connect that
// succeeded.
constexpr std::uint16_t kFileNotFound = 0xA001;
constexpr std::uint16_t kPermissionDenied = 0xA003;
constexpr std::uint16_t kWriteError = 0xA005;
constexpr std::uint16_t kReadError = 0xA008;
// Connector reports this both for a failed SSH login and for a session folder that does not open.
constexpr std::uint16_t kAuthFailed = 0x9008;
constexpr std::uint16_t kEndedUnexpectedly = 0x9FFC;
constexpr std::uint16_t kUserAbort = 0x9FFD;
// In a folder connect this comes after the connection-negotiated event, from the server's settings
// or from a "busy" fault.
constexpr std::uint16_t kBusy = 0xB001;
// Shared by several causes in Connector, among them an unknown host, a failed handshake and an
// untrusted host key.
constexpr std::uint16_t kConnectFailed = 0xB002;
constexpr std::uint16_t kConnectionLost = 0xBFFC;
constexpr std::uint16_t kInternal = 0xFFFE;
// A request the proxy does not serve (unknown command, operation or state).
constexpr std::uint16_t kRefused = 0xFFFF;
}  // namespace proxy::reason
