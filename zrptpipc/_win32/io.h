// The pipe channel (IPC filter): one record per pipe connection, its locks,
// its sequence counter, and the raw byte I/O every token read and write uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "zrptpipc/_impl/const_stack.h"
#include "zrptpipc/_win32/endpoint.h"

namespace zrptpipc {

struct ipc_filter {
    std::mutex write_lock;   // held by send begin and send end
    std::mutex read_lock;    // held by receive begin, the header reads and receive end
    std::uint32_t peer_pid;  // stored, not used for I/O
    endpoint* read_handle;   // borrowed
    endpoint* write_handle;  // borrowed; usually the same duplex endpoint
    std::uint8_t string_pending;      // a string header was read, its text not yet
    std::uint16_t pending_length;     // L of that pending string header
    std::uint8_t pending_flags;       // flags of that pending string header
    std::uint8_t last_code_sent;
    std::uint8_t last_code_received;
    const_stack send_stack;
    const_stack recv_stack;
    std::mutex seq_lock;     // guards next_seq
    std::uint16_t next_seq;  // 1..65534
    // How long one ipc_read may wait for a non-blocking pipe that has no
    // data yet; negative: no limit.
    int read_wait_ms;
};

// Creates a filter over the two borrowed handles (null handles are refused
// with 87). Null with 8 when memory is short.
ipc_filter* ipc_filter_create(std::uint32_t peer_pid, endpoint* read_handle, endpoint* write_handle) noexcept;
// Frees the record; the handles stay open. Null is ignored.
void ipc_filter_delete(ipc_filter* filter) noexcept;

// Under the sequence lock: stores the next sequence number in `seq` and
// advances; after 65534 comes 1 again (0 and 65535 are never issued).
int ipc_filter_next_seq(ipc_filter* filter, std::uint16_t* seq) noexcept;

// Sets read_wait_ms (negative: no limit, the default).
void ipc_filter_set_read_wait(ipc_filter* filter, int milliseconds) noexcept;

// Reads exactly `count` bytes from the read handle, retrying partial reads.
// A non-blocking handle with nothing yet (EAGAIN) is waited for on its
// descriptor, up to the filter's read_wait_ms for the whole call (then
// ETIMEDOUT). End of stream fails with EPIPE, an OS error with its errno
// (both traced as "LastError"), a read reporting more than asked with 65533.
int ipc_read(ipc_filter* filter, void* buffer, std::size_t count) noexcept;
// Writes `count` bytes to the write handle in calls of at most 128 bytes
// (traced as zrptpipc::send). A count of 0 succeeds without a call.
int ipc_write(ipc_filter* filter, const void* buffer, std::size_t count) noexcept;

inline constexpr std::size_t ipc_write_piece = 128;

}  // namespace zrptpipc
