// Linux stand-ins for the operating-system services the program was designed
// around: last-error code, tick counter, thread id, installation folder.
// No Qt here: the codec and the proxy build on this layer too.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Thread-local last-error code (SetLastError / GetLastError).
std::uint32_t last_error() noexcept;
void set_last_error(std::uint32_t code) noexcept;

// Monotonic milliseconds truncated to 32 bits; wraps like GetTickCount.
std::uint32_t tick_count() noexcept;

// Kernel thread id of the calling thread (gettid).
std::uint32_t current_thread_id() noexcept;

// Installation folder: the environment variable VTDL_INSTALL_DIR when set and
// not empty, otherwise the constant the executable registered at start-up.
void set_install_dir_constant(std::string dir);
std::string install_dir();

}  // namespace platform
