// A source file whose bytes were fetched ahead and are held in memory.
#pragma once

#include "proxy/server/ServerFile.h"

#include <vector>

namespace proxy {

class MemoryFile : public ServerFile {
public:
    explicit MemoryFile(std::vector<char> data) : data_(std::move(data)) {}

    bool read_at(std::uint64_t offset, char* buffer, std::size_t size) override;
    Status copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window, std::size_t& moved,
                   int& error, const std::function<bool()>& stop) override;

private:
    std::vector<char> data_;
};

}  // namespace proxy
