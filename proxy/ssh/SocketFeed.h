// libssh reads its socket 4 KiB at a time, each read after a poll of its
// own: a quarter of a million reads and as many polls per GiB, the main cost
// of a fast transfer. The sockets handed to libssh are attached here; the
// process's recv() and poll() (libssh calls them from its shared library,
// and the executable's definitions come first) then serve such a socket from
// a large buffer filled with one read of the kernel, and a poll for it
// answers at once while bytes wait in that buffer. Every other socket and
// every other caller goes straight to the C library.
//
// One user per socket at a time, as libssh has it (the connection's lock).
#pragma once

#include <cstddef>

namespace proxy {

class SocketFeed {
public:
    static constexpr std::size_t kBuffer = 256 * 1024;

    // Serves `fd` from a buffer from now on (nothing happens when every
    // place is taken: libssh then reads it as before).
    static void attach(int fd);
    // Before `fd` is closed: its buffered bytes are dropped.
    static void detach(int fd);
    // Bytes of `fd` read from the kernel and not yet taken: a wait for the
    // socket to become readable must not wait then.
    static bool buffered(int fd);
};

}  // namespace proxy
