// Turning a failed outcome of a proxy operation into the layer's exception.
// The proxy client and the facade both raise through these, so that every
// failure with a reason code reads the same and sets the same flag.
#pragma once

#include "fs/base/VtfsFileSystemException.h"

#include <cstdint>
#include <string>

namespace fs {

// Context of the generic failure when the facade reports a connection-class
// reason or an operation that never started; shown translated.
inline constexpr char16_t kGenericConnectionContext[] = u"Connection error or starting operation was failed.";

// context; "\n\n" and the reason text (brief form when asked) if there is
// one; "\n\n" and the detail if not empty. The exit code is not shown.
VtfsFileSystemException specificFailure(const std::u16string& context, std::uint8_t exit_code,
                                        std::uint16_t reason, const std::u16string& detail, bool brief);

// context; "\n\n" and the full reason text if there is one.
VtfsFileSystemException genericFailure(const std::u16string& context, std::uint8_t exit_code,
                                       std::uint16_t reason);

[[noreturn]] void raiseSpecificFailure(const std::u16string& context, std::uint8_t exit_code,
                                       std::uint16_t reason, const std::u16string& detail, bool brief);

[[noreturn]] void raiseGenericFailure(const std::u16string& context, std::uint8_t exit_code,
                                      std::uint16_t reason);

}  // namespace fs
