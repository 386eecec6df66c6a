/*
 * Puts an outgoing buffer in front of a pipe stream. Writes only collect in pending_ until flush
 * sends them, while reads, the wait descriptor and shutdown go straight to the stream. A written
 * message therefore reaches the peer only after a flush.
 */
#include "zrptpc/ZrpTerminalProxyClientEndpoint.h"

#include "platform/pipe.h"
#include "zrptpipc/_win32/io.h"

#include <new>

namespace zrptpc {

long ZrpTerminalProxyClientEndpoint::read_some(void* buffer, std::size_t count) noexcept
{
    return stream_.read_some(buffer, count);
}

long ZrpTerminalProxyClientEndpoint::write_some(const void* buffer, std::size_t count) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    try {
        pending_.insert(pending_.end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        // Out of memory: send what is there and this piece directly.
        if (!flush())
            return -1;
        // Goes out after the flushed bytes, which keeps the order; unlike the buffered path it may
        // take fewer than count.
        return stream_.write_some(buffer, count);
    }
    return static_cast<long>(count);
}

bool ZrpTerminalProxyClientEndpoint::flush() noexcept
{
    std::size_t done = 0;
    while (done < pending_.size()) {
        // Partial writes continue at the offset: with 10 bytes pending and 4 taken, the next call
        // sends 6 from offset 4.
        const long n = stream_.write_some(pending_.data() + done, pending_.size() - done);
        if (n <= 0) {
            // A failed flush drops the unsent rest, so a later flush does not resend it.
            pending_.clear();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
    return true;
}

int ZrpTerminalProxyClientEndpoint::wait_fd() const noexcept
{
    return stream_.fd();
}

void ZrpTerminalProxyClientEndpoint::shutdown() noexcept
{
    stream_.shutdown();
}

bool ZrpTerminalProxyClientEndpoint::flush_filter(zrptpipc::ipc_filter* filter) noexcept
{
    if (filter == nullptr)
        return false;
    auto* endpoint = dynamic_cast<ZrpTerminalProxyClientEndpoint*>(filter->write_handle);
    // Another kind of endpoint has no buffer here, so it counts as flushed.
    return endpoint == nullptr || endpoint->flush();
}

}  // namespace zrptpc
