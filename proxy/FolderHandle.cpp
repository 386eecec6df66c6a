#include "proxy/FolderHandle.h"

#include <unistd.h>

namespace proxy {

std::shared_ptr<const int> FolderHandle::get(std::string_view folder) {
    std::lock_guard<std::mutex> g(lock_);
    if (fd_ && folder_ == folder) return fd_;
    std::string wanted(folder);
    const int fd = open_(wanted);
    if (fd < 0) return nullptr;
    folder_ = std::move(wanted);
    // Closed when the last thread that holds it lets go.
    fd_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
        close(*p);
        delete p;
    });
    return fd_;
}

}  // namespace proxy
