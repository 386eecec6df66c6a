// Throwing the layer's exception from the proxy client.
#pragma once

#include "fs/base/VtfsFileSystemException.h"

#include <string>

namespace zrptpc {

[[noreturn]] inline void fail(const std::u16string& message, bool disconnected = false)
{
    throw fs::VtfsFileSystemException(message, disconnected);
}

}  // namespace zrptpc
