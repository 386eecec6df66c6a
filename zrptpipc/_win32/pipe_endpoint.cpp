/*
 * Passes reads, writes and shutdown straight to the borrowed platform stream, whose results become
 * the endpoint's results unchanged.
 */
#include "zrptpipc/_win32/pipe_endpoint.h"

namespace zrptpipc {

long pipe_endpoint::read_some(void* buffer, std::size_t count) noexcept { return stream_.read_some(buffer, count); }

long pipe_endpoint::write_some(const void* buffer, std::size_t count) noexcept {
    return stream_.write_some(buffer, count);
}

void pipe_endpoint::shutdown() noexcept { stream_.shutdown(); }

}  // namespace zrptpipc
