// The session folder of a server root on this machine.
#pragma once

#include "proxy/FolderHandle.h"
#include "proxy/server/Server.h"

#include <string>

namespace proxy {

class FolderServer : public Server {
public:
    explicit FolderServer(int session_fd);  // borrowed

    int list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) override;
    TransferPlan plan(const std::vector<std::string>& sources, bool backslashes) override;
    // Safe from several threads at once.
    std::unique_ptr<ServerFile> open(const PlannedFile& file, std::uint16_t& failure) override;
    unsigned writers() const override { return kWriters; }

    // Local disks keep up with a few files written at once; more only
    // contend for the folder's lock.
    static constexpr unsigned kWriters = 4;

private:
    int session_fd_;
    FolderHandle parent_;  // the folder of the last file opened
};

}  // namespace proxy
