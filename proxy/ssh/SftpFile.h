// A source file on an SSH server, read over SFTP with requests in flight;
// a big one on several connections at once (SftpStripes) while the window
// allows it.
#pragma once

#include "proxy/server/ServerFile.h"
#include "proxy/ssh/SftpReader.h"
#include "proxy/ssh/SftpStripes.h"

#include <chrono>
#include <memory>
#include <vector>

namespace proxy {

class SftpFile : public ServerFile {
public:
    // Below this window (a speed limit under about 80 MiB/s) a file is read
    // on the main connection only.
    static constexpr std::uint64_t kStripedWindow = 8u << 20;

    // Takes the open handle; `size` is the size the transfer plans for.
    // With an `opener` the file is read on the connection's extra streams too.
    SftpFile(SshConnection& connection, sftp_file file, std::uint64_t size, std::chrono::seconds stall_timeout,
             SftpStripes::Opener opener = {});
    ~SftpFile() override;

    bool read_at(std::uint64_t offset, char* buffer, std::size_t size) override;
    Status copy_to(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window, std::size_t& moved,
                   int& error, const std::function<bool()>& stop) override;

    // The last read ended because the connection is gone or stalled.
    bool lost() const { return lost_; }

private:
    // Stops the streams; remembers whether the main handle still has requests under way.
    void end_stripes();
    Status copy_striped(int out_fd, std::uint64_t offset, std::size_t want, std::uint64_t window, std::size_t& moved,
                        int& error, const std::function<bool()>& stop);

    SshConnection& connection_;
    sftp_file file_;
    std::uint64_t size_;
    std::chrono::seconds stall_timeout_;
    SftpStripes::Opener opener_;
    std::unique_ptr<SftpReader> reader_;
    std::unique_ptr<SftpStripes> stripes_;
    std::vector<char> buffer_;
    bool lost_ = false;
    bool unsettled_ = false;
};

}  // namespace proxy
