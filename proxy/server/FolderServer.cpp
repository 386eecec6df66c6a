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

std::unique_ptr<ServerFile> FolderServer::open(const PlannedFile& file, std::uint16_t& failure) {
    int fd = SafePath::open_beneath(session_fd_, file.name, O_RDONLY);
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
