// One big file read on several SSH connections at once, so that the cipher
// work and libssh's small socket reads of one connection no longer bound the
// throughput: the file is cut into blocks that the streams take in turn,
// each stream reading its block with requests in flight on its own thread
// and writing it at its offset into the partial file.
//
// The bytes count as moved only up to the first byte not yet written, so
// what the transfer records (and a resume continues from) always has every
// byte before it on the disk; blocks written beyond it are written again on
// a resume. Stream 0 is the main connection with the file the transfer
// opened; an extra stream opens the file itself, checked as the main one
// was, and one that cannot be made, is lost or fails a read only leaves its
// blocks to the others. A write that fails, a read that fails on the main
// connection, or the main connection lost ends the file.
#pragma once

#include "proxy/server/ServerFile.h"
#include "proxy/ssh/SshConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace proxy {

class SftpStripes {
public:
    static constexpr std::uint64_t kBlock = 4u << 20;
    // The file, open on another connection (closed by the caller's stream).
    using Opener = std::function<sftp_file(SshConnection& connection)>;

    // Reads [offset, size) of the file into `out_fd` (duplicated: the
    // streams write to their own descriptor) on `streams` streams at most,
    // never more than `ahead` bytes past what wait() has counted.
    SftpStripes(SshConnection& main, sftp_file main_file, Opener opener, std::uint64_t offset, std::uint64_t size,
                int out_fd, unsigned streams, std::uint64_t ahead, std::chrono::seconds stall_timeout,
                std::function<bool()> stop);
    ~SftpStripes();
    SftpStripes(const SftpStripes&) = delete;
    SftpStripes& operator=(const SftpStripes&) = delete;

    // Waits until the byte at `offset` (the end of what was counted) is
    // written; Data with `moved` (at most `want`) bytes from there on.
    ServerFile::Status wait(std::uint64_t offset, std::size_t want, std::size_t& moved, int& error);
    // Where the next wait() continues.
    std::uint64_t counted() const;
    // Stops the streams and waits for them (the destructor does too).
    void end();
    // Every request on the main handle got its answer (after end(): the
    // handle can be closed without waiting on the server).
    bool settled() const { return main_settled_; }

private:
    struct Claim {
        std::uint64_t begin = 0, from = 0;  // the block, and where its reading starts
    };
    void run(unsigned index);
    // Reads and writes one block; nothing when it is done, else how the
    // stream ends (`settled` turns false when requests stay unanswered).
    std::optional<ServerFile::Status> read_block(SshConnection& connection, sftp_file file, const Claim& claim,
                                                 std::vector<char>& buffer, int& error, bool& settled);
    // Waits for a block the window allows; false when there is none left.
    bool claim(Claim& claim);
    void written(std::uint64_t begin, std::uint64_t upto);
    void give_back(const Claim& claim, std::uint64_t upto);
    void fail(ServerFile::Status status, int error);
    std::uint64_t end_of(std::uint64_t begin) const { return std::min(begin + kBlock, size_); }
    bool stopping() const { return ending_ || (stop_ && stop_()); }

    SshConnection& main_;
    sftp_file main_file_;
    Opener opener_;
    const std::uint64_t start_, size_, ahead_;
    int out_fd_;
    std::chrono::seconds stall_timeout_;
    std::function<bool()> stop_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t next_;                           // first block not claimed yet
    std::map<std::uint64_t, std::uint64_t> back_;  // blocks given back: where their reading resumes
    std::map<std::uint64_t, std::uint64_t> upto_;  // claimed blocks: written up to
    std::uint64_t frontier_;                       // first block not written whole
    std::uint64_t written_;                        // every byte before it is written
    std::uint64_t counted_;                        // what wait() handed on
    std::optional<ServerFile::Status> failure_;
    int error_ = 0;
    unsigned running_ = 0;
    bool stopped_ = false;
    std::atomic<bool> ending_{false};
    std::atomic<bool> main_settled_{true};
    std::vector<std::thread> threads_;
};

}  // namespace proxy
