// Small files fetched ahead of the transfer over an SFTP channel of their
// own, many at once: the open, read and close requests of the next files are
// in flight together, so a tree of small files does not wait one round trip
// after another. The transfer takes each file's bytes in its own order.
// libssh's SFTP layer has no asynchronous open, so this channel speaks the
// few SFTP version 3 packets it needs itself.
//
// Nothing outside the session is opened: before its open a file's entry is
// looked at (lstat: a regular file, no link) and its real path must lie in
// the session; after the open the handle's attributes must be the planned
// ones and the entry is looked at again, before the first read is sent.
// A server that leaves requests unanswered past the deadline fails every
// file still to come as connection lost; a stop fails them at once.
#pragma once

#include "proxy/TransferPlan.h"
#include "proxy/ssh/SftpChannel.h"
#include "proxy/ssh/SshConnection.h"

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace proxy {

class SftpPrefetch {
public:
    struct Fetched {
        std::vector<char> data;
        std::uint16_t failure = 0;  // non-zero: the file could not be read (0xBFFC: connection lost)
    };

    static constexpr std::uint64_t kLargest = 256 * 1024;  // bigger files are read on their own
    static constexpr std::size_t kFilesInFlight = 64;
    static constexpr std::uint64_t kBytesAhead = 32u << 20;
    // Files fetched and not yet taken: each costs its bookkeeping beside its
    // bytes, so a tree of tiny files is held back by their count, not by
    // kBytesAhead.
    static constexpr std::size_t kFilesAhead = 2048;
    // While the plan is still walked the transfer takes no more than a few
    // hundred files (the client has not heard of the plan yet): fetching
    // further would only hold their bytes beside the walk's.
    static constexpr std::size_t kFilesAheadWhileWalked = 320;

    // Opens the channel and starts fetching `files` in order; check ok().
    // `root`: the real path of the session folder, below which each file's
    // name lies. The files are the plan's, which outlives the fetch (one
    // pointer each: a tree of many files keeps no second copy of its
    // names). `stop` (may be empty) turns true when the transfer is to stop.
    // `more`: further files follow by add() while the plan is walked.
    SftpPrefetch(SshConnection& connection, std::string root, std::vector<const PlannedFile*> files,
                 std::function<bool()> stop = {}, bool more = false);
    ~SftpPrefetch();
    SftpPrefetch(const SftpPrefetch&) = delete;
    SftpPrefetch& operator=(const SftpPrefetch&) = delete;

    bool ok() const { return channel_ != nullptr; }
    // Files to fetch after those given so far; `last`: no more follow.
    void add(const std::vector<const PlannedFile*>& files, bool last);
    // Waits for the file's bytes; nothing when the file is not one of those
    // fetched (or was taken already).
    std::optional<Fetched> take(const PlannedFile& file);

private:
    // Check: lstat and real path before the open; Verify: fstat, lstat and
    // real path after it; then the reads.
    enum class Stage { Check, Open, Verify, Read };
    struct File {
        std::string handle;
        Fetched fetched;
        std::uint64_t received = 0;
        unsigned reads = 0;    // read requests under way
        unsigned checks = 0;   // answers of the stage still to come
        Stage stage = Stage::Check;
        bool done = false;
    };
    enum class Wait { Lstat, Realpath, Open, Fstat, Read, Close };
    struct Request {
        Wait kind;
        std::size_t file;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };

    // Where each file is in wanted_: an open-addressed table of index + 1
    // (0: free), a few bytes a file instead of a node and a path.
    void index_files();
    void index_file(std::size_t index);
    std::optional<std::size_t> index_of(const PlannedFile* file) const;
    std::size_t slot_of(const PlannedFile* file) const;
    std::string path_of(std::size_t index) const { return root_ + "/" + wanted_[index]->name; }
    bool start_channel();
    void run();
    // Whether the server left a request unanswered past the deadline.
    bool stalled(std::chrono::steady_clock::time_point last_answer) const;
    void send_checks(std::size_t index, bool with_handle);
    // One answer of a check: 0 when it holds, else the file's reason.
    std::uint16_t check(Wait kind, std::size_t index, std::uint8_t type, const char* body, std::size_t size) const;
    void next_stage(std::size_t index);
    bool send_path(std::uint8_t type, Wait kind, std::size_t index);
    bool send_open(std::size_t index);
    bool send_read(std::size_t index, std::uint64_t offset, std::uint32_t length);
    bool send_close(std::size_t index);
    bool send(std::uint8_t type, const std::string& body, std::uint32_t id);
    bool flush();
    // Handles the whole packets in the input; false on a protocol fault.
    bool dispatch();
    void handle(std::uint8_t type, std::uint32_t id, const char* body, std::size_t size);
    void finish(std::size_t index, std::uint16_t failure);
    void fail_all(std::uint16_t failure);

    SshConnection& connection_;
    std::string root_;
    std::function<bool()> stop_requested_;
    std::unique_ptr<SftpChannel> channel_;
    std::thread thread_;

    std::mutex lock_;  // what follows is shared with take() and add()
    std::deque<const PlannedFile*> wanted_;  // grows without a copy or room to spare
    std::vector<std::uint32_t> slots_;
    bool more_ = false;  // add() is still to give files
    std::condition_variable changed_, added_;
    std::map<std::size_t, File> files_;  // opened and not yet taken
    std::size_t next_ = 0;               // next file to open
    std::size_t floor_ = 0;              // files before it are taken or gone past
    std::uint64_t ahead_ = 0;            // bytes of fetched files not taken yet
    std::size_t in_flight_ = 0;          // files opened and not done
    bool stop_ = false, ended_ = false;
    std::uint16_t ended_failure_ = 0;

    // Worker only.
    std::map<std::uint32_t, Request> requests_;
    std::uint32_t next_id_ = 1;
};

}  // namespace proxy
