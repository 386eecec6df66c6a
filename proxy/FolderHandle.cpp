#include "proxy/FolderHandle.h"

#include <unistd.h>

#include <algorithm>

namespace proxy {

bool FolderHandle::holds(const std::vector<std::string>& parts, std::size_t count) const {
    return fd_ && parts_.size() == count && std::equal(parts_.begin(), parts_.end(), parts.begin());
}

std::shared_ptr<const int> FolderHandle::get(const std::vector<std::string>& parts, std::size_t count) {
    count = std::min(count, parts.size());
    std::lock_guard<std::mutex> g(lock_);
    if (holds(parts, count)) return fd_;
    std::vector<std::string> wanted(parts.begin(), parts.begin() + static_cast<long>(count));
    const int fd = open_(wanted);
    if (fd < 0) return nullptr;
    parts_ = std::move(wanted);
    // Closed when the last thread that holds it lets go.
    fd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
        close(*p);
        delete p;
    });
    return fd_;
}

}  // namespace proxy
