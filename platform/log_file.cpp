#include "platform/log_file.h"

#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int open_locked_append(const std::string& path)
{
    int fd;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        set_last_error(static_cast<std::uint32_t>(errno));
        return -1;
    }
    // An open-file-description lock, unlike a classic POSIX record lock, also
    // conflicts with a second open of the same file inside this process.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int err = (errno == EACCES) ? EWOULDBLOCK : errno;
        ::close(fd);
        set_last_error(static_cast<std::uint32_t>(err));
        return -1;
    }
    return fd;
}

}  // namespace platform
