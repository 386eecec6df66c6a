// A source file on an SSH server, read over SFTP with requests in flight.
#pragma once

#include "proxy/server/ServerFile.h"
#include "proxy/ssh/SftpReader.h"

#include <chrono>
#include <memory>
#include <vector>

namespace proxy {

class SftpFile : public ServerFile {
public:
    // Takes the open handle; `size` is the size the transfer plans for.
    SftpFile(SshConnection& connection, sftp_file file, std::uint64_t size, std::chrono::seconds stall_timeout);
    ~SftpFile() override;

    bool read_at(std::uint64_t offset, char* buffer, std::size_t size) override;
    Status copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window, std::size_t& moved,
                   int& error, const std::function<bool()>& stop) override;

    // The last read ended because the connection is gone or stalled.
    bool lost() const { return lost_; }

private:
    SshConnection& connection_;
    sftp_file file_;
    std::uint64_t size_;
    std::chrono::seconds stall_timeout_;
    std::unique_ptr<SftpReader> reader_;
    std::vector<char> buffer_;
    bool lost_ = false;
};

}  // namespace proxy
