// An SFTP channel of our own on a connection's session, spoken packet by
// packet, so that many requests are in flight together (libssh's SFTP layer
// waits for each answer). Requests are gathered and written together; what
// the server sends lands in this channel's input whichever channel's read
// took it off the socket, so that several channels of one session can be
// served by one thread without an answer waiting unseen in libssh.
//
// Every call is made with the connection locked.
#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace proxy {

class SftpChannel {
public:
    // Opens up to `count` channels with the sftp subsystem at once: every
    // channel open goes out, then every subsystem request, then every
    // version packet, so that they cost the round trips of one (under a
    // request of the caller's). `wait` waits a moment for the server's
    // bytes, false when the connection is gone. The channels the server
    // gave.
    static std::vector<std::unique_ptr<SftpChannel>> open_many(ssh_session session, unsigned count,
                                                               const std::function<bool()>& wait);
    // Closes the channel; `session_alive` false: it went with its session.
    void end(bool session_alive);
    ~SftpChannel();
    SftpChannel(const SftpChannel&) = delete;
    SftpChannel& operator=(const SftpChannel&) = delete;

    bool ok() const { return channel_ != nullptr; }
    void send(std::uint8_t type, std::uint32_t id, const std::string& body);
    bool flush();
    // Takes what the session has received without waiting: the bytes come
    // to this channel's input since the last call (-1: the channel is gone,
    // closed, at its end or with the connection lost).
    long receive();
    // Calls `handle(type, id, body, size)` for each whole packet received;
    // false on a packet no server may send (too short, too long).
    bool packets(const std::function<void(std::uint8_t, std::uint32_t, const char*, std::size_t)>& handle);

private:
    // An open channel whose version packet came with `input` after it.
    SftpChannel(ssh_channel channel, std::string input);
    // From here on every byte for this channel comes to its input as soon
    // as libssh has it; false (the channel freed) when that cannot be set.
    bool take_callbacks();
    static int on_data(ssh_session session, ssh_channel channel, void* data, std::uint32_t length, int is_stderr,
                       void* self);

    ssh_channel channel_ = nullptr;
    ssh_channel_callbacks_struct callbacks_{};
    std::string input_, output_;
    std::size_t fresh_ = 0;  // bytes come since the last receive()
};

}  // namespace proxy
