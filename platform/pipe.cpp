#include "platform/pipe.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds first_pause{16};
// Uncapped doubling would sleep 16 s at the end and so miss a proxy that
// came up late by as long.
constexpr milliseconds longest_pause{1000};
// Slices in which a pause looks at the cancel request.
constexpr milliseconds cancel_slice{50};

std::nullptr_t fail(int err)
{
    set_last_error(static_cast<std::uint32_t>(err));
    return nullptr;
}

bool check_private(const std::string& path, bool follow_links)
{
    struct stat st{};
    if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        fail(errno);
        return false;
    }
    int err = 0;
    if (!S_ISDIR(st.st_mode))
        err = ENOTDIR;
    else if (st.st_uid != ::getuid())
        err = EPERM;
    else if ((st.st_mode & 07777) != 0700)
        err = EACCES;
    if (err != 0) {
        fail(err);
        return false;
    }
    return true;
}

// Connects once; returns the socket or -1 with errno set.
int try_connect(const sockaddr_un& addr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int r;
    do
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool peer_is(int fd, pid_t pid)
{
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.pid == pid
           && peer.uid == ::getuid();
}

// Sleeps `pause`; false when cancelled meanwhile.
bool pause_unless_cancelled(milliseconds pause, const std::function<bool()>& cancelled)
{
    if (!cancelled) {
        std::this_thread::sleep_for(pause);
        return true;
    }
    const auto end = Clock::now() + pause;
    for (auto now = Clock::now(); now < end; now = Clock::now()) {
        if (cancelled())
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(cancel_slice, end - now));
    }
    return !cancelled();
}

}  // namespace

std::string private_dir(const std::string& path, bool create_missing)
{
    if (create_missing && ::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits the owner needs.
        if (::chmod(path.c_str(), 0700) != 0) {
            fail(errno);
            return {};
        }
    } else if (create_missing && errno != EEXIST) {
        fail(errno);
        return {};
    }
    // lstat: in /tmp a link could point anywhere another user likes.
    return check_private(path, false) ? path : std::string();
}

std::string runtime_dir()
{
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        // The user's own session folder may well be reached through a link.
        if (check_private(xdg, true))
            return xdg;
    }
    return private_dir("/tmp/zrp-terminal-proxy-" + std::to_string(::getuid()), true);
}

std::string pipe_path(pid_t proxy_pid)
{
    const std::string dir = runtime_dir();
    if (dir.empty())
        return {};
    return dir + "/zrp_terminal_proxy." + std::to_string(proxy_pid);
}

std::unique_ptr<PipeStream> connect_pipe(pid_t proxy_pid, milliseconds give_up,
                                         const std::function<bool()>& cancelled)
{
    const auto start = Clock::now();
    const std::string path = pipe_path(proxy_pid);
    if (path.empty())
        return nullptr;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return fail(ENAMETOOLONG);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    milliseconds pause = first_pause;
    for (;;) {
        if (cancelled && cancelled())
            return fail(ECANCELED);
        const int fd = try_connect(addr);
        if (fd >= 0) {
            if (!peer_is(fd, proxy_pid)) {
                ::close(fd);
                return fail(EPERM);
            }
            return std::make_unique<PipeStream>(fd);
        }
        const int err = errno;
        const auto left = give_up - std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        if (left.count() <= 0)
            return fail(err);
        if (!pause_unless_cancelled(std::min(pause, left), cancelled))
            return fail(ECANCELED);
        pause = std::min(pause * 2, longest_pause);
    }
}

}  // namespace platform
