// The session folder of a server root on this machine.
#pragma once

#include "proxy/server/Server.h"

#include <mutex>
#include <string>
#include <vector>

namespace proxy {

class FolderServer : public Server {
public:
    explicit FolderServer(int session_fd) : session_fd_(session_fd) {}  // borrowed
    ~FolderServer() override;

    int list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) override;
    TransferPlan plan(const std::vector<std::string>& sources, bool backslashes) override;
    std::unique_ptr<ServerFile> open(const PlannedFile& file, std::uint16_t& failure) override;

private:
    // The folder of the last file opened, reused by the next file of the same folder.
    int parent_of(const PlannedFile& file);

    int session_fd_;
    std::mutex lock_;
    std::vector<std::string> parent_parts_;
    int parent_fd_ = -1;
};

}  // namespace proxy
