/*
 * Turns path text from the other side into checked components, and opens or creates folders
 * starting from a directory descriptor. split_remote does the checking and join puts its result
 * back together. open_beneath leaves the containment to the kernel and falls back to split_remote
 * and a walk by hand, while make_dirs descends one real folder at a time.
 */
#include "proxy/SafePath.h"

#include "proxy/ServerRoot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace proxy {

// For example "/session/a//./b" gives a and b, "/session" and the empty path give an empty list,
// and "/sessionx" gives nothing, since the prefix must end at a slash.
std::optional<std::vector<std::string>> SafePath::split_remote(const std::string& path, bool backslashes) {
    std::string p = path;
    if (backslashes)
        for (char& c : p)
            if (c == '\\') c = '/';
    if (p.find('\0') != std::string::npos) return std::nullopt;
    const std::string wd = kWorkdir;
    if (p == wd) {
        p.clear();
    } else if (p.compare(0, wd.size() + 1, wd + "/") == 0) {
        p = p.substr(wd.size() + 1);
    } else if (!p.empty() && p.front() == '/') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || !ServerRoot::is_safe_component(part)) return std::nullopt;
        parts.push_back(part);
    }
    return parts;
}

std::string SafePath::join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

int SafePath::open_beneath(int root_fd, const std::string& relative, int flags) {
    const char* name = relative.empty() ? "." : relative.c_str();
    struct open_how how;
    // The kernel refuses unknown fields that are not zero, and a mode when nothing is created, so
    // the whole structure is cleared first.
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, root_fd, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // Older kernels: walk the parts without following any symbolic link.
    auto parts = split_remote(relative, false);
    if (!parts) { errno = EXDEV; return -1; }
    int dir = dup(root_fd);
    // Stops before the last part, which is opened with the caller's flags; writing i + 1 also
    // keeps an empty list from wrapping round.
    for (std::size_t i = 0; dir >= 0 && i + 1 < parts->size(); ++i) {
        int next = openat(dir, (*parts)[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    if (dir < 0) return -1;
    int fd2 = openat(dir, parts->empty() ? "." : parts->back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    close(dir);
    errno = saved;
    return fd2;
}

int SafePath::make_dirs(int dir_fd, const std::vector<std::string>& parts) {
    int dir = dup(dir_fd);
    if (dir < 0) return -1;
    for (const auto& part : parts) {
        if (!ServerRoot::is_safe_component(part)) { close(dir); errno = EINVAL; return -1; }
        // EEXIST may also mean a file or a link; the open below refuses those, so only a real
        // folder is entered.
        if (mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) { int e = errno; close(dir); errno = e; return -1; }
        int next = openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int e = errno;
        close(dir);
        if (next < 0) { errno = e; return -1; }
        dir = next;
    }
    return dir;
}

}  // namespace proxy
