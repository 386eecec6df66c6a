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

namespace {
std::uint16_t open_failure(int e) {
    switch (e) {
    case EXDEV:
    case ELOOP:
    case EACCES: return reason::kPermissionDenied;
    case ENOENT: return reason::kFileNotFound;
    default: return reason::kReadError;
    }
}
}  // namespace

FolderServer::FolderServer(int session_fd)
    : session_fd_(session_fd), parent_([session_fd](const std::string& folder) {
          return SafePath::open_beneath(session_fd, folder, O_PATH | O_DIRECTORY);
      }) {}

int FolderServer::list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) {
    return Listing::run(session_fd_, relative, flavour, sink, left_out);
}

TransferPlan FolderServer::plan(const std::vector<std::string>& sources, bool backslashes) {
    return TransferPlan::build(session_fd_, sources, backslashes);
}

std::unique_ptr<ServerFile> FolderServer::open(const PlannedFile& file, std::uint16_t& failure) {
    // Every open resolves beneath a descriptor of the session at the moment
    // it is made: a name swapped for a link that leaves the session fails
    // then, before anything outside is opened. O_NONBLOCK: a fifo put in a
    // file's place must not hang the transfer (regular files ignore it).
    const int flags = O_RDONLY | O_NONBLOCK;
    int fd = -1;
    // One name looked up in the file's folder, as long as it stays there; a
    // link to elsewhere in the session is resolved from the session again.
    if (auto parent = parent_.get(file.folder())) fd = SafePath::open_beneath(*parent, std::string(file.leaf()), flags);
    if (fd < 0) fd = SafePath::open_beneath(session_fd_, file.name, flags);
    if (fd < 0) {
        failure = open_failure(errno);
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
