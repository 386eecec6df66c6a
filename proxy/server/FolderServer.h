// The session folder of a server root on this machine.
#pragma once

#include "proxy/server/Server.h"

namespace proxy {

class FolderServer : public Server {
public:
    explicit FolderServer(int session_fd) : session_fd_(session_fd) {}  // borrowed

    int list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) override;
    TransferPlan plan(const std::vector<std::string>& sources, bool backslashes) override;
    std::unique_ptr<ServerFile> open(const PlannedFile& file, std::uint16_t& failure) override;

private:
    int session_fd_;
};

}  // namespace proxy
