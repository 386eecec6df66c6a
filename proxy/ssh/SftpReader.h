// Reads one remote file in order over SFTP with several read requests in
// flight, so that the round trip does not bound the throughput. The file
// handle is non-blocking: a wait can be stopped, and a server that stops
// answering ends the read after the connection's timeout.
//
// Replies are always awaited in the order of the requests: libssh keeps a
// reply it read while waiting for another one, but only looks for it after
// reading from the socket again, so a reply awaited out of order may sit
// there unseen. A short reply (legal in SFTP) is therefore asked to be
// completed at the back of the queue, and what arrives before that
// completion waits in `parked_` until its turn.
#pragma once

#include "proxy/ssh/SshConnection.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace proxy {

class SftpReader {
public:
    enum class Status { Data, End, Failed, Lost, Stopped };

    static constexpr std::uint32_t kChunk = 64 * 1024;

    // Reads [offset, size) of the open file (which stays the caller's).
    SftpReader(SshConnection& connection, sftp_file file, std::uint64_t offset, std::uint64_t size,
               std::chrono::seconds stall_timeout);
    ~SftpReader();
    SftpReader(const SftpReader&) = delete;
    SftpReader& operator=(const SftpReader&) = delete;

    // The next bytes in file order, at most `max` (at least 1). `window`
    // bounds the bytes requested ahead (a speed limit asks for less).
    // Data: `got` bytes are in `buffer`; End: every byte up to the size came;
    // Failed: the server refused or the file ended early; Lost: the
    // connection is gone or stalled; Stopped: `stop` turned true.
    Status read(char* buffer, std::size_t max, std::size_t& got, std::uint64_t window,
                const std::function<bool()>& stop);
    std::uint64_t offset() const { return offset_; }
    // Takes the replies still under way (a server that does not answer is
    // given a moment only); true when every request got its reply, so that
    // the handle can be closed without waiting on the server.
    bool drain();

private:
    struct Request {
        std::uint32_t id;
        std::uint64_t offset;
        std::uint32_t length;
    };
    bool fill(std::uint64_t window);
    bool ask(std::uint64_t offset, std::uint32_t length);
    // Moves the parked bytes at offset_ to the caller; false when there are none.
    bool deliver_parked(char* buffer, std::size_t max, std::size_t& got);
    Status failure();

    SshConnection& connection_;
    sftp_file file_;
    std::uint64_t offset_, size_, asked_;  // next byte delivered, size, next byte requested
    std::chrono::seconds stall_timeout_;
    std::deque<Request> requests_;  // in the order they were sent
    // Replies not delivered yet, by file offset.
    std::map<std::uint64_t, std::vector<char>> parked_;
    bool drained_ = false;  // drain() ran: the server is not waited for twice
};

}  // namespace proxy
