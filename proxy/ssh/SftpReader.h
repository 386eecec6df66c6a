// Reads one remote file in order over SFTP with several read requests in
// flight, so that the round trip does not bound the throughput. The file
// handle is non-blocking: a wait can be stopped, and a server that stops
// answering ends the read after the connection's timeout.
#pragma once

#include "proxy/ssh/SshConnection.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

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
    bool ask(std::uint64_t offset, std::uint32_t length, bool front);
    Status failure();

    SshConnection& connection_;
    sftp_file file_;
    std::uint64_t offset_, size_, asked_;  // next byte delivered, size, next byte requested
    std::chrono::seconds stall_timeout_;
    std::deque<Request> requests_;
    // A reply bigger than asked for by the caller waits here.
    std::vector<char> held_;
    std::size_t held_at_ = 0;
    bool drained_ = false;  // drain() ran: the server is not waited for twice
};

}  // namespace proxy
