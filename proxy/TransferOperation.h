// A transfer from the session folder into a local destination folder. Files
// are written as <prefix><name> beside their final name, by a few writer
// threads at once, and renamed when complete; the client hears of them in
// the plan's order, and of a file's end only once its final name holds the
// whole file. A record of the progress lets a later transfer resume.
//
// What survives what: a final name never holds a partial file, whatever
// stops the proxy (a crash, a kill, a lost client). The files are not
// flushed to the disk one by one: after a crash of the machine itself the
// newest files may be short or empty under their final names, as after cp;
// the record is flushed, and a resume checks the tail of every file it
// takes as complete against the source.
#pragma once

#include "proxy/FolderHandle.h"
#include "proxy/Operation.h"
#include "proxy/PartName.h"
#include "proxy/RecordFile.h"
#include "proxy/TransferEvents.h"
#include "proxy/TransferPlan.h"
#include "proxy/TransferWriters.h"
#include "proxy/server/ServerFile.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace proxy {

struct TransferRequest {
    std::string destination;
    std::vector<std::string> sources;
    std::string record_path;        // resume from this record when given
    std::string part_prefix = ".part.";
};

class TransferOperation : public Operation {
public:
    TransferOperation(TerminalContext& context, std::uint16_t op_id, TransferRequest request);
    ~TransferOperation() override;

    // Reason given to a file that the user chose not to overwrite.
    static constexpr std::uint16_t kNotOverwritten = 0xA003;
    static constexpr std::uint64_t kEventBytes = 32 * 1024;
    static constexpr std::chrono::milliseconds kEventInterval{50};
    static constexpr std::size_t kBlock = 1u << 20;
    static constexpr std::size_t kAcceptBatch = 256;
    // What a remote source may have asked for ahead of the copy.
    static constexpr std::uint64_t kReadAhead = 8u << 20;

protected:
    void run() override;

private:
    enum class Outcome { Done, Failed, Stopped };
    // Files up to this size are written whole before the client hears of
    // them, and are asked about an existing target only once they are ready.
    static constexpr std::uint64_t kSmall = kBlock;

    void open_record();
    // What is known of a planned file before any file is written: its
    // final name holds a regular file of the source's size and time, not
    // recorded; its bytes are still to be read.
    enum Known : std::uint8_t { kPresent = 1, kFetch = 2 };
    // Looks at the files and folders the plan gained since the last call,
    // adds the files to the accepted batches (what the record and the
    // destination hold before any file is written) and makes those
    // folders at the destination.
    void note_files(const TransferPlan& plan, PlanGrowth& growth);
    // Hands the noted files to the read-ahead and the writers (made on the
    // first call); `last`: the plan is whole.
    void start_files(const TransferPlan& plan, PlanGrowth& growth, std::unique_ptr<TransferWriters>& writers,
                     bool last);
    // Whether `target` has the size and modification time of `file`.
    static bool same_as_source(const struct stat& target, const PlannedFile& file);
    // Gives the written file the source's modification time, so that a later
    // transfer finds it already there.
    static void stamp(int fd, const PlannedFile& file);
    // A batch of accepted files: those of plan.files[first, end) that do
    // not fail, all of one source, with their sizes and what is left to move.
    struct Accepted {
        std::size_t first = 0, end = 0;
        std::uint32_t source = 0;
        std::uint64_t size = 0, transfer = 0;
    };
    // Adds a file with `there` bytes already at the destination.
    void accept(const PlannedFile& file, std::size_t index, std::uint64_t there);
    void end_batch(std::size_t end);
    // Tells the client the accepted batches, the folders, the totals and the record.
    void announce(const TransferPlan& plan);
    // Event side: reports the files in the plan's order while the writers
    // work ahead; the outcome of the last file reported.
    void report(const TransferPlan& plan, TransferWriters& writers, std::uint16_t& first_failure);
    // Reports file `index` once its writer has got that far.
    Outcome report_file(TransferWriters& writers, std::size_t index, const PlannedFile& file, std::uint16_t& failure);
    void stall_once();
    // Writer side: the whole work of one file.
    TransferWriters::Result write(TransferWriters& writers, std::size_t index, const PlannedFile& file,
                                  bool present);
    Outcome write_file(TransferWriters& writers, std::size_t index, const PlannedFile& file, bool present,
                       TransferWriters::Result& result, std::uint16_t& failure);
    // Where one file goes.
    struct Target {
        TransferWriters& writers;
        std::size_t index;
        const PlannedFile& file;
        int dir;           // its folder at the destination
        std::string part;  // its partial name there
        TransferWriters::Result& result;
    };
    // Written as a file without a name (O_TMPFILE), named when whole.
    Outcome write_unnamed(const Target& target, ServerFile& source, int out_fd, std::uint16_t& failure);
    // Written under its partial name, continued from a verified offset.
    Outcome write_partial(const Target& target, ServerFile& source, bool replace, bool asks_late,
                          std::uint16_t& failure);
    // Copies the rest from `offset` on; the bytes moved go to the result.
    Outcome copy_counted(const Target& target, ServerFile& source, int out_fd, std::uint64_t& offset,
                         std::uint16_t& failure);
    static int link_unnamed(int fd, int dir_fd, const char* name);
    // The existing target `leaf`: false (with the failure) unless the user
    // lets it be replaced.
    bool may_replace(TransferWriters& writers, std::size_t index, int dir_fd, const std::string& leaf,
                     const struct stat* known, std::uint16_t& failure);
    // Moves the complete partial file to its final name and checks that
    // the name holds the whole file.
    bool finish_file(TransferWriters& writers, std::size_t index, const PlannedFile& file, int dir_fd,
                     const std::string& part, bool replace, std::uint16_t& failure);
    bool confirm_overwrite(const PlannedFile& file, const struct stat& target);
    // The last bytes of a recorded complete file still match the source.
    bool same_tail(int dir_fd, const std::string& name, const PlannedFile& file);
    std::uint64_t verified_offset(const PlannedFile& file, int dir_fd, const std::string& part, ServerFile& source);
    // The server's connection is gone: the operation stops with 0xBFFC and
    // the terminal disconnects.
    void lose_connection();
    bool copy(ServerFile& source, int part_fd, const PlannedFile& file, std::uint64_t& offset,
              const std::function<void(std::uint64_t)>& progress);
    bool check_byte_faults();
    void save_record(bool force);

    TransferRequest request_;
    TransferEvents events_;
    int destination_fd_ = -1;
    FolderHandle parent_;  // destination folder of the latest file
    std::unique_ptr<RecordFile> record_;
    std::optional<PartName> part_names_;  // of the running plan
    // By plan index, appended as the plan grows (under its growth lock).
    std::vector<std::uint8_t> known_;
    std::vector<Accepted> batches_;
    Accepted batch_;  // the one being filled
    std::size_t batch_names_ = 0;
    std::size_t folders_made_ = 0, files_started_ = 0;
    bool read_ahead_started_ = false;
    TransferWriters* pool_ = nullptr;  // the writers of the running plan
    std::chrono::steady_clock::time_point last_save_{};
    std::optional<bool> overwrite_all_;
    bool stalled_ = false;
    std::atomic<bool> unnamed_files_{true};  // the destination takes O_TMPFILE
    // A writer's question waits here for the event side to put it.
    std::mutex asked_lock_;
    std::unordered_map<std::size_t, struct stat> asked_;
    std::mutex faults_lock_;
    std::optional<std::uint64_t> drop_at_, crash_at_, garbage_at_;
    bool byte_faults_ = false;  // one of them is set (fixed before the writers start)
};

}  // namespace proxy
