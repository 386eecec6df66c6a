#include "platform/pipe.h"

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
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

// One attempt: the stream, or null with errno set (EPERM, and last_error()
// too, when the peer is not `pid`: the caller gives up then).
std::unique_ptr<PipeStream> connect_checked(const sockaddr_un& addr, pid_t pid)
{
    const int fd = try_connect(addr);
    if (fd < 0)
        return nullptr;
    if (!peer_is(fd, pid)) {
        ::close(fd);
        fail(EPERM);
        errno = EPERM;
        return nullptr;
    }
    return std::make_unique<PipeStream>(fd);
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
        if (std::unique_ptr<PipeStream> stream = connect_checked(addr, proxy_pid); stream || errno == EPERM)
            return stream;
        const int err = errno;
        const auto left = give_up - std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        if (left.count() <= 0)
            return fail(err);
        if (!pause_unless_cancelled(std::min(pause, left), cancelled))
            return fail(ECANCELED);
        pause = std::min(pause * 2, longest_pause);
    }
}

namespace {

// Owns one descriptor of the event wait.
struct OwnedFd {
    int fd;
    explicit OwnedFd(int value) : fd(value) {}
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
};

// True when an inotify record for `name` is among the bytes read.
bool names_file(const char* records, ssize_t length, const std::string& name)
{
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(records + at);
        if (event->len > 0 && name == event->name)
            return true;
        if ((event->mask & IN_Q_OVERFLOW) != 0)
            return true;  // records were lost: look once more
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
}

}  // namespace

std::unique_ptr<PipeStream> connect_pipe_on_event(pid_t proxy_pid, milliseconds give_up, const CancelEvent* cancel)
{
    const auto deadline = Clock::now() + give_up;
    const std::string dir = runtime_dir();
    if (dir.empty())
        return nullptr;
    const std::string name = "zrp_terminal_proxy." + std::to_string(proxy_pid);
    const std::string path = dir + "/" + name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return fail(ENAMETOOLONG);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    OwnedFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    OwnedFd process(static_cast<int>(::syscall(SYS_pidfd_open, proxy_pid, 0)));
    // A proxy that has ended and been reaped already will never open its pipe.
    if (process.fd < 0 && errno == ESRCH)
        return fail(ESRCH);
    // The watch goes on before the first attempt, so a socket made in
    // between is still seen.
    const bool watching =
        watch.fd >= 0 && ::inotify_add_watch(watch.fd, dir.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) >= 0;
    if (!watching || process.fd < 0) {
        std::function<bool()> cancelled;
        if (cancel)
            cancelled = [cancel] { return cancel->is_set(); };
        return connect_pipe(proxy_pid, give_up, cancelled);
    }
    // bind() makes the file a moment before listen(): a refused attempt
    // right after the file's events is retried after a short pause.
    milliseconds retry{0};
    int err = ENOENT;
    for (;;) {
        if (cancel && cancel->is_set())
            return fail(ECANCELED);
        if (std::unique_ptr<PipeStream> stream = connect_checked(addr, proxy_pid); stream || errno == EPERM)
            return stream;
        err = errno;
        if (err == ECONNREFUSED)
            retry = retry.count() == 0 ? milliseconds(1) : std::min(retry * 2, first_pause);
        else
            retry = milliseconds(0);
        auto until = deadline;
        if (retry.count() > 0)
            until = std::min(deadline, Clock::now() + retry);
        bool file_event = false;
        while (!file_event) {
            const auto now = Clock::now();
            if (now >= until) {
                if (now >= deadline)
                    return fail(err);
                break;  // the retry pause is over
            }
            const auto left = std::chrono::ceil<milliseconds>(until - now).count();
            pollfd fds[3] = {{watch.fd, POLLIN, 0}, {process.fd, POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
            if (::poll(fds, 3, static_cast<int>(std::min<long long>(left, 1 << 30))) < 0 && errno != EINTR)
                return fail(errno);
            if (fds[2].revents != 0 || (cancel && cancel->is_set()))
                return fail(ECANCELED);
            if (fds[0].revents != 0) {
                alignas(inotify_event) char records[4096];
                ssize_t n;
                while ((n = ::read(watch.fd, records, sizeof records)) > 0)
                    file_event = file_event || names_file(records, n, name);
            }
            if (fds[1].revents != 0 && !file_event)
                return fail(ESRCH);
        }
    }
}

}  // namespace platform
