/*
 * Opens a local stream socket under a file name, hands out one connected client and then closes
 * the door. create takes the path from our pid and create_at does the work; accept_client waits,
 * checks the peer and gives its descriptor to a PipeStream. An fd_ of -1 means that listening is
 * over, a state set by stop_listening for both accept_client and the destructor.
 */
#include "platform/PipeListener.h"

#include "platform/pipe.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The nullptr_t result lets one return statement serve functions with different unique_ptr types.
std::nullptr_t fail(int err)
{
    set_last_error(static_cast<std::uint32_t>(err));
    return nullptr;
}

// Clears a socket a crashed process left under a reused pid. The runtime
// folder is private, so only our own leftovers can be there.
bool clear_stale_socket(const std::string& path)
{
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // lstat() does not follow links, so a symbolic link at the path is refused too. errno is set
    // by hand because the caller reports it.
    if (!S_ISSOCK(st.st_mode)) {
        errno = EEXIST;
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

PipeListener::PipeListener(int fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}

PipeListener::~PipeListener()
{
    stop_listening();
}

void PipeListener::stop_listening() noexcept
{
    // Keeps the destructor from unlinking a second time after a client was accepted, when the path
    // may already belong to a newer socket.
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
}

std::unique_ptr<PipeListener> PipeListener::create()
{
    const std::string path = pipe_path(::getpid());
    if (path.empty())
        return nullptr;
    return create_at(path);
}

std::unique_ptr<PipeListener> PipeListener::create_at(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Linux gives sun_path 108 bytes, so 107 characters still leave room for the terminating zero
    // copied below.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return fail(ENAMETOOLONG);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(errno);
    // bind() creates the file with the socket inode's mode less the umask, so
    // the file never exists with wider rights; chmod() afterwards is a backstop.
    if (::fchmod(fd, 0600) != 0 || !clear_stale_socket(path)
        || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    // From here on the socket file exists, so a failure has to remove it as well.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 1) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail(err);
    }
    return std::unique_ptr<PipeListener>(new PipeListener(fd, path));
}

std::unique_ptr<PipeStream> PipeListener::accept_client(std::chrono::milliseconds timeout)
{
    if (fd_ < 0)
        return fail(EALREADY);
    const bool unlimited = timeout.count() < 0;
    // Fixed once, so that interrupted waits and refused peers do not restart the time-out.
    const auto deadline = Clock::now() + (unlimited ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        int wait_ms = -1;
        if (!unlimited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline already passed gives 0, and poll() still reports a client that is
            // waiting.
            wait_ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (ready == 0)
            return fail(ETIMEDOUT);

        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // The peer may have given up between poll and accept.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            return fail(errno);
        }
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
            ::close(client);
            continue;
        }
        // The accepted descriptor is independent of the listening one, so the client stays
        // connected.
        stop_listening();
        return std::make_unique<PipeStream>(client);
    }
}

}  // namespace platform
