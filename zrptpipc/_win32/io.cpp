/*
 * Creates pipe filters and moves exact byte counts through their borrowed endpoints. ipc_read and
 * ipc_write loop until the whole count is done, because an endpoint may give or take less per
 * call, and on failure they don't report how many bytes had already moved. Neither takes a lock,
 * so callers must keep readers, and likewise writers, from interleaving. The one lock used here
 * guards the sequence counter in ipc_filter_next_seq.
 */
#include "zrptpipc/_win32/io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <poll.h>
#include <thread>

#include "platform/platform.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {

constexpr const wchar_t* kModule = L"zrptpipc/_win32/io";

// An endpoint that failed without saying why still reports an OS-style code.
std::uint32_t os_error() noexcept {
    std::uint32_t code = platform::last_error();
    return code != 0 ? code : EIO;
}

using Clock = std::chrono::steady_clock;

// Waits until the read handle has data (or has ended) after an EAGAIN.
// 0 to read again, else the error code to fail with.
std::uint32_t wait_readable(const endpoint& handle, int limit_ms, Clock::time_point started) noexcept {
    const int fd = handle.wait_fd();
    if (fd < 0) {
        // Nothing to wait on: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return limit_ms >= 0 && Clock::now() - started >= std::chrono::milliseconds(limit_ms) ? ETIMEDOUT : 0;
    }
    for (;;) {
        int timeout = -1;
        if (limit_ms >= 0) {
            // The time left is worked out anew on each pass, so an interrupted poll does not
            // restart the limit: with 500 ms allowed and 120 ms gone, poll gets 380.
            const auto left = std::chrono::milliseconds(limit_ms) -
                              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            // Leaving here at 0 or below matters because poll takes a negative timeout as no
            // limit.
            if (left.count() <= 0)
                return ETIMEDOUT;
            timeout = static_cast<int>(left.count());
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0)
            return 0;  // data, end of stream or an error: the next read tells which
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return static_cast<std::uint32_t>(errno);
    }
}

}  // namespace

ipc_filter* ipc_filter_create(std::uint32_t peer_pid, endpoint* read_handle, endpoint* write_handle) noexcept {
    if (!read_handle || !write_handle) {
        ZRPTPIPC_FAIL(error_invalid_parameter);
        return nullptr;
    }
    // Plain new constructs the mutexes but leaves the integer and pointer fields unset, so each
    // one is assigned below; a field added to the record needs a line here too. Stack entries stay
    // unset, as the zero count marks them unused.
    auto* filter = new (std::nothrow) ipc_filter;
    if (!filter) {
        ZRPTPIPC_FAIL(error_not_enough_memory);
        return nullptr;
    }
    filter->peer_pid = peer_pid;
    filter->read_handle = read_handle;
    filter->write_handle = write_handle;
    filter->string_pending = 0;
    filter->pending_length = 0;
    filter->pending_flags = 0;
    filter->last_code_sent = 0;
    filter->last_code_received = 0;
    const_stack_init(&filter->send_stack);
    const_stack_init(&filter->recv_stack);
    filter->next_seq = 1;
    filter->read_wait_ms = -1;
    return filter;
}

void ipc_filter_delete(ipc_filter* filter) noexcept { delete filter; }

void ipc_filter_set_read_wait(ipc_filter* filter, int milliseconds) noexcept {
    if (filter)
        filter->read_wait_ms = milliseconds;
}

int ipc_filter_next_seq(ipc_filter* filter, std::uint16_t* seq) noexcept {
    if (!filter || !seq)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // The lock covers both the read and the advance, so two threads can't be given the same number
    // before the counter wraps: 65533, 65534, then 1.
    std::lock_guard<std::mutex> lock(filter->seq_lock);
    *seq = filter->next_seq;
    filter->next_seq = filter->next_seq >= 65534 ? 1 : std::uint16_t(filter->next_seq + 1);
    return 0;
}

int ipc_read(ipc_filter* filter, void* buffer, std::size_t count) noexcept {
    if (!filter || !filter->read_handle || (!buffer && count != 0))
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // Taken once, so the wait limit covers the whole call and not each wait, even when data
    // arrives in small parts.
    const Clock::time_point started = Clock::now();
    while (done < count) {
        const std::size_t missing = count - done;
        long n = filter->read_handle->read_some(p + done, missing);
        if (n < 0) {
            const std::uint32_t code = os_error();
            if (code == EINTR)
                continue;
            if (code == EAGAIN || code == EWOULDBLOCK) {
                // A non-blocking pipe with nothing yet: wait as for ERROR_NO_DATA.
                if (const std::uint32_t failed = wait_readable(*filter->read_handle, filter->read_wait_ms, started))
                    return ZRPTPIPC_FAIL_OS(failed);
                continue;
            }
            return ZRPTPIPC_FAIL_OS(code);
        }
        // End of stream fails even after part of the count has arrived, so a partly filled buffer
        // is never reported as success.
        if (n == 0)
            return ZRPTPIPC_FAIL_OS(error_broken_pipe);
        // Adding an oversized result would push done past count and end the loop as a success.
        if (static_cast<std::size_t>(n) > missing)
            return ZRPTPIPC_FAIL(error_unexpected_size);
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int ipc_write(ipc_filter* filter, const void* buffer, std::size_t count) noexcept {
    if (!filter || !filter->write_handle) {
        trace(kModule, __LINE__, L"zrptpipc::send skipped [null_filter].");
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    }
    if (count == 0)
        return 0;
    if (!buffer)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // 300 bytes go out as 128, 128 and 44 if each call takes its whole piece; a short write
        // moves on only by what was taken, and the next piece is cut anew from there.
        const std::size_t piece = std::min(count - done, ipc_write_piece);
        long n = filter->write_handle->write_some(p + done, piece);
        if (n < 0) {
            const std::uint32_t code = os_error();
            // Only an interrupted call is repeated; EAGAIN ends the write as a failure, unlike in
            // ipc_read.
            if (code == EINTR)
                continue;
            trace(kModule, __LINE__, L"zrptpipc::send skipped [result_false].");
            return ZRPTPIPC_FAIL_OS(code);
        }
        if (n == 0) {
            // Nothing taken and no error: the peer is gone.
            trace(kModule, __LINE__, L"zrptpipc::send skipped [result_false].");
            return ZRPTPIPC_FAIL_OS(error_broken_pipe);
        }
        if (static_cast<std::size_t>(n) > piece) {
            trace(kModule, __LINE__, L"zrptpipc::send skipped [unexpected_written_size].");
            return ZRPTPIPC_FAIL(error_unexpected_size);
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace zrptpipc
