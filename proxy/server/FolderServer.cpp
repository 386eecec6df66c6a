#include "proxy/server/FolderServer.h"

#include "proxy/Listing.h"
#include "proxy/ProxyReasons.h"
#include "proxy/SafePath.h"
#include "proxy/server/FolderFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace proxy {

int FolderServer::list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) {
    return Listing::run(session_fd_, relative, flavour, sink, left_out);
}

TransferPlan FolderServer::plan(const std::vector<std::string>& sources, bool backslashes) {
    return TransferPlan::build(session_fd_, sources, backslashes);
}

FolderServer::~FolderServer() {
    if (parent_fd_ >= 0) ::close(parent_fd_);
}

int FolderServer::parent_of(const PlannedFile& file) {
    std::vector<std::string> parent(file.parts.begin(), file.parts.end() - (file.parts.empty() ? 0 : 1));
    if (parent_fd_ >= 0 && parent == parent_parts_) return parent_fd_;
    if (parent_fd_ >= 0) ::close(parent_fd_);
    parent_parts_ = std::move(parent);
    parent_fd_ = SafePath::open_beneath(session_fd_, SafePath::join(parent_parts_), O_PATH | O_DIRECTORY);
    return parent_fd_;
}

std::unique_ptr<ServerFile> FolderServer::open(const PlannedFile& file, std::uint16_t& failure) {
    int fd = -1;
    if (!file.parts.empty()) {
        // One name looked up in the file's folder, as long as it stays there; a
        // link to elsewhere in the session is resolved from the session again.
        std::lock_guard<std::mutex> g(lock_);
        const int parent = parent_of(file);
        if (parent >= 0) fd = SafePath::open_beneath(parent, file.parts.back(), O_RDONLY);
    }
    if (fd < 0) fd = SafePath::open_beneath(session_fd_, file.name, O_RDONLY);
    if (fd < 0) {
        failure = errno == EXDEV || errno == ELOOP || errno == EACCES ? reason::kPermissionDenied
                  : errno == ENOENT                                   ? reason::kFileNotFound
                                                                      : reason::kReadError;
        return nullptr;
    }
    auto source = std::make_unique<FolderFile>(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        failure = reason::kPermissionDenied;
        return nullptr;
    }
    return source;
}

}  // namespace proxy
