/*
 * Keeps an error code per thread and one folder string per process, and takes the time and thread
 * id from the system.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

thread_local std::uint32_t t_last_error = 0;

std::mutex& install_dir_mutex()
{
    static std::mutex m;
    return m;
}

// Hold install_dir_mutex() for as long as the returned reference is used.
std::string& install_dir_constant()
{
    static std::string dir;
    return dir;
}

}  // namespace

std::uint32_t last_error() noexcept
{
    return t_last_error;
}

void set_last_error(std::uint32_t code) noexcept
{
    t_last_error = code;
}

std::uint32_t tick_count() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Summed in 64 bits before the cut: 4294968 s is 4294968000 ms, which returns as 704.
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u
                    + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t current_thread_id() noexcept
{
    return static_cast<std::uint32_t>(gettid());
}

void set_install_dir_constant(std::string dir)
{
    std::lock_guard lock(install_dir_mutex());
    install_dir_constant() = std::move(dir);
}

std::string install_dir()
{
    if (const char* env = std::getenv("VTDL_INSTALL_DIR"); env != nullptr && *env != '\0')
        return env;
    // The returned copy is made before the lock is released, so a concurrent set cannot alter it
    // midway.
    std::lock_guard lock(install_dir_mutex());
    return install_dir_constant();
}

}  // namespace platform
