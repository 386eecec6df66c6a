// A source file in the server root's session folder, copied by the kernel
// (copy_file_range) where the file systems allow it.
#pragma once

#include "proxy/server/ServerFile.h"

#include <vector>

namespace proxy {

class FolderFile : public ServerFile {
public:
    explicit FolderFile(int fd) : fd_(fd) {}  // takes the descriptor
    ~FolderFile() override;
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    bool read_at(std::uint64_t offset, char* buffer, std::size_t size) override;
    Status copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window, std::size_t& moved,
                   int& error, const std::function<bool()>& stop) override;

private:
    int fd_;
    bool use_range_ = true;
    std::vector<char> buffer_;
};

}  // namespace proxy
