/*
 * Carries SFTP packets over libssh channels. open_many() brings several channels through their
 * opening steps together and returns those that succeeded. After that send() queues requests and
 * flush() writes them, while receive() gathers incoming bytes in input_ and packets() cuts
 * complete packets out of it. Bytes reach input_ through the data callback or the direct read, and
 * fresh_ counts both until receive() reports them.
 */
#include "proxy/ssh/SftpChannel.h"

#include "proxy/ssh/SftpPacket.h"

namespace proxy {

SftpChannel::SftpChannel(ssh_channel channel, std::string input) : channel_(channel), input_(std::move(input)) {
    take_callbacks();
}

bool SftpChannel::take_callbacks() {
    // Not when this channel is read next: a read of any channel of the
    // session may take this one's bytes off the socket.
    ssh_callbacks_init(&callbacks_);
    // libssh keeps pointers to this object and to callbacks_, so the object must stay at one
    // address while they are registered.
    callbacks_.userdata = this;
    callbacks_.channel_data_function = &SftpChannel::on_data;
    if (ssh_set_channel_callbacks(channel_, &callbacks_) == SSH_OK) return true;
    ssh_channel_free(channel_);
    channel_ = nullptr;
    return false;
}

// May return fewer channels than `count`, even none. `wait` is called between rounds while an
// answer is due; false gives up on the channels still waiting.
std::vector<std::unique_ptr<SftpChannel>> SftpChannel::open_many(ssh_session session, unsigned count,
                                                                 const std::function<bool()>& wait) {
    struct Opening {
        ssh_channel channel;
        std::string in;
        bool failed = false, done = false;  // done: with the step under way
    };
    std::vector<Opening> opening;
    for (unsigned i = 0; i < count; ++i)
        if (ssh_channel channel = ssh_channel_new(session)) opening.push_back(Opening{channel, {}});
    // Each step is asked of every channel, then answered for all of them:
    // libssh gives SSH_AGAIN while an answer is still to come.
    ssh_set_blocking(session, 0);
    // Failed channels are left out of all later steps. If three channels need 2, 1 and 3 calls,
    // the step takes three rounds with two waits, not six calls one after another.
    const auto step = [&](const std::function<int(Opening&)>& call) {
        for (Opening& o : opening) o.done = false;
        for (;;) {
            bool pending = false;
            for (Opening& o : opening) {
                if (o.failed || o.done) continue;
                const int rc = call(o);
                if (rc == SSH_AGAIN) pending = true;
                else if (rc == SSH_OK) o.done = true;
                else o.failed = true;
            }
            if (!pending) return;
            if (!wait()) {
                for (Opening& o : opening) o.failed = o.failed || !o.done;
                return;
            }
        }
    };
    step([](Opening& o) { return ssh_channel_open_session(o.channel); });
    step([](Opening& o) { return ssh_channel_request_subsystem(o.channel, "sftp"); });
    std::string init;
    // The length 5 covers the type byte and the 32-bit protocol version, 3.
    sftp::put32(init, 5);
    init += static_cast<char>(sftp::kInit);
    sftp::put32(init, 3);
    for (Opening& o : opening)
        if (!o.failed && ssh_channel_write(o.channel, init.data(), static_cast<std::uint32_t>(init.size())) !=
                             static_cast<int>(init.size()))
            o.failed = true;
    // The server's version packet; its extensions are not needed here.
    step([](Opening& o) {
        char buf[4096];
        const int n = ssh_channel_read_nonblocking(o.channel, buf, sizeof buf, 0);
        if (n < 0 || (n == 0 && ssh_channel_is_eof(o.channel))) return SSH_ERROR;
        o.in.append(buf, static_cast<std::size_t>(n));
        // Checked before the packet is complete, so that an oversized length ends the channel at
        // once instead of gathering bytes for it.
        if (o.in.size() >= 4 && sftp::get32(o.in.data()) > sftp::kLongestPacket) return SSH_ERROR;
        if (o.in.size() < 4 || o.in.size() < 4 + std::size_t{sftp::get32(o.in.data())}) return SSH_AGAIN;
        // Nine bytes are the length, the type and the version number; the number itself is not
        // compared.
        return o.in.size() >= 9 && static_cast<std::uint8_t>(o.in[4]) == sftp::kVersion ? SSH_OK : SSH_ERROR;
    });
    // flush() takes a partial write as a failure, so the session has to block again before the
    // channels are used.
    ssh_set_blocking(session, 1);
    std::vector<std::unique_ptr<SftpChannel>> out;
    for (Opening& o : opening) {
        if (o.failed) {
            // A channel refused (a server that allows fewer sessions) or
            // left half open by a lost connection.
            ssh_channel_free(o.channel);
            continue;
        }
        // Bytes behind the version packet belong to later packets and are handed on: 12 bytes with
        // a length of 5 leave 3. If registering the callbacks fails, the constructor has already
        // freed the channel.
        std::unique_ptr<SftpChannel> c(new SftpChannel(o.channel, o.in.substr(4 + sftp::get32(o.in.data()))));
        if (c->ok()) out.push_back(std::move(c));
    }
    return out;
}

// In libssh a channel is freed with its session, so once that is gone the pointer is merely
// dropped. Otherwise the callbacks go first, so that closing cannot call back into this object. A
// second call does nothing.
void SftpChannel::end(bool session_alive) {
    if (!channel_) return;
    if (session_alive) {
        ssh_remove_channel_callbacks(channel_, &callbacks_);
        ssh_channel_close(channel_);
        ssh_channel_free(channel_);
    }
    channel_ = nullptr;
}

// Does not close the channel: end() has to come first, or a living session would keep pointers to
// a destroyed object.
SftpChannel::~SftpChannel() = default;

int SftpChannel::on_data(ssh_session, ssh_channel, void* data, std::uint32_t length, int is_stderr, void* self) {
    if (!is_stderr) {
        auto* channel = static_cast<SftpChannel*>(self);
        channel->input_.append(static_cast<const char*>(data), length);
        channel->fresh_ += length;
    }
    // Tells libssh that all bytes were consumed, including stderr bytes, which are dropped.
    return static_cast<int>(length);
}

void SftpChannel::send(std::uint8_t type, std::uint32_t id, const std::string& body) {
    // The length counts the type, the id and the body: a body of 10 bytes gives 15.
    sftp::put32(output_, static_cast<std::uint32_t>(body.size() + 5));
    output_ += static_cast<char>(type);
    sftp::put32(output_, id);
    output_ += body;
}

bool SftpChannel::flush() {
    if (output_.empty()) return true;
    const bool ok = ssh_channel_write(channel_, output_.data(), static_cast<std::uint32_t>(output_.size())) ==
                    static_cast<int>(output_.size());
    // Emptied after a failure too: part may have been sent, and repeating it would break the
    // framing.
    output_.clear();
    return ok;
}

long SftpChannel::receive() {
    // The data callback takes the bytes; the read only lets libssh handle
    // the packets waiting on the socket.
    char buf[4096];
    const int n = ssh_channel_read_nonblocking(channel_, buf, sizeof buf, 0);
    if (n > 0) {
        input_.append(buf, static_cast<std::size_t>(n));
        fresh_ += static_cast<std::size_t>(n);
    }
    // Bytes that arrived together with the end of the stream are reported first; the following
    // call then returns -1. A result of 0 means nothing new yet.
    if (n < 0 || (n == 0 && fresh_ == 0 && ssh_channel_is_eof(channel_))) return -1;
    const std::size_t fresh = fresh_;
    fresh_ = 0;
    return static_cast<long>(fresh);
}

bool SftpChannel::packets(const std::function<void(std::uint8_t, std::uint32_t, const char*, std::size_t)>& handle) {
    std::size_t at = 0;
    bool ok = true;
    while (input_.size() - at >= 4) {
        const std::uint32_t length = sftp::get32(input_.data() + at);
        // A length below 5 has no room for type and id, and length - 5 would wrap around.
        if (length < 5 || length > sftp::kLongestPacket) {
            ok = false;
            break;
        }
        if (input_.size() - at < 4 + std::size_t{length}) break;
        const char* p = input_.data() + at + 4;
        at += 4 + length;
        // The pointer leads into input_, so `handle` must not call receive() or keep it.
        handle(static_cast<std::uint8_t>(p[0]), sftp::get32(p + 1), p + 5, length - 5);
    }
    // Removes the handled packets in one go and keeps an incomplete one for the next call. With 30
    // bytes and lengths 9 and 20, the first packet takes 13 and the other 17 wait for the 24 they
    // need.
    input_.erase(0, at);
    return ok;
}

}  // namespace proxy
