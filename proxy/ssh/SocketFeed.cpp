#include "proxy/ssh/SocketFeed.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace proxy {

namespace {

struct Place {
    std::atomic<int> fd{-1};
    std::mutex lock;  // begin, end and data
    std::unique_ptr<char[]> data;
    std::size_t begin = 0, end = 0;
};

// A few connections per terminal, a few terminals: more sockets than this
// are read unbuffered.
constexpr std::size_t kPlaces = 64;
Place places[kPlaces];
std::atomic<int> attached{0};  // places in use: the common case (none) costs one load

Place* place_of(int fd) {
    if (fd < 0 || attached.load(std::memory_order_acquire) == 0) return nullptr;
    for (Place& p : places)
        if (p.fd.load(std::memory_order_acquire) == fd) return &p;
    return nullptr;
}

using RecvCall = ssize_t (*)(int, void*, size_t, int);
using PollCall = int (*)(pollfd*, nfds_t, int);
using CloseCall = int (*)(int);

// The C library's own functions, behind the definitions below.
RecvCall real_recv() {
    static const auto call = reinterpret_cast<RecvCall>(dlsym(RTLD_NEXT, "recv"));
    return call;
}

PollCall real_poll() {
    static const auto call = reinterpret_cast<PollCall>(dlsym(RTLD_NEXT, "poll"));
    return call;
}

CloseCall real_close() {
    static const auto call = reinterpret_cast<CloseCall>(dlsym(RTLD_NEXT, "close"));
    return call;
}

}  // namespace

void SocketFeed::attach(int fd) {
    if (fd < 0 || !real_recv() || !real_poll() || !real_close()) return;
    for (Place& p : places) {
        std::lock_guard<std::mutex> g(p.lock);
        int free = -1;
        if (!p.fd.compare_exchange_strong(free, -2)) continue;  // -2: being set up
        if (!p.data) p.data = std::make_unique<char[]>(kBuffer);
        p.begin = p.end = 0;
        attached.fetch_add(1);
        p.fd.store(fd, std::memory_order_release);
        return;
    }
}

void SocketFeed::detach(int fd) {
    Place* p = place_of(fd);
    if (!p) return;
    std::lock_guard<std::mutex> g(p->lock);
    if (p->fd.load() != fd) return;
    p->begin = p->end = 0;
    p->fd.store(-1, std::memory_order_release);
    attached.fetch_sub(1);
}

bool SocketFeed::buffered(int fd) {
    Place* p = place_of(fd);
    if (!p) return false;
    std::lock_guard<std::mutex> g(p->lock);
    return p->fd.load() == fd && p->begin < p->end;
}

}  // namespace proxy

using proxy::Place;

// The process's recv(): an attached socket is read in large blocks.
extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    Place* p = proxy::place_of(fd);
    if (!p || flags != 0) return proxy::real_recv()(fd, buffer, length, flags);
    std::lock_guard<std::mutex> g(p->lock);
    if (p->fd.load() != fd) return proxy::real_recv()(fd, buffer, length, flags);
    if (p->begin == p->end) {
        const ssize_t n = proxy::real_recv()(fd, p->data.get(), proxy::SocketFeed::kBuffer, 0);
        if (n <= 0) return n;  // errno as the C library set it
        p->begin = 0;
        p->end = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(length, p->end - p->begin);
    std::memcpy(buffer, p->data.get() + p->begin, n);
    p->begin += n;
    return static_cast<ssize_t>(n);
}

// The process's poll(): an attached socket with bytes in its buffer is
// readable at once, without asking the kernel.
extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
    int ready = 0;
    if (proxy::attached.load(std::memory_order_acquire) > 0)
        for (nfds_t i = 0; i < count; ++i)
            if ((fds[i].events & POLLIN) && proxy::SocketFeed::buffered(fds[i].fd)) ++ready;
    if (ready == 0) return proxy::real_poll()(fds, count, timeout);
    for (nfds_t i = 0; i < count; ++i)
        fds[i].revents = (fds[i].events & POLLIN) && proxy::SocketFeed::buffered(fds[i].fd) ? POLLIN : 0;
    return ready;
}

// The process's close(): libssh closes its socket itself (also after a
// fault of its own); the number may be reused at once and must not find
// this socket's bytes.
extern "C" int close(int fd) {
    proxy::SocketFeed::detach(fd);
    return proxy::real_close()(fd);
}
