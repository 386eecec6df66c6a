// A transfer from the session folder into a local destination folder. Files
// are written as <prefix><name> beside their final name and renamed when
// complete; a record of the progress lets a later transfer resume.
#pragma once

#include "proxy/Operation.h"
#include "proxy/PartName.h"
#include "proxy/RecordFile.h"
#include "proxy/TransferEvents.h"
#include "proxy/TransferPlan.h"
#include "proxy/server/ServerFile.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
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
    void open_record();
    void announce(const TransferPlan& plan);
    // Lets the server fetch the files ahead that are read in full.
    void read_ahead(const TransferPlan& plan);
    Outcome transfer(const PlannedFile& file, std::uint16_t& failure);
    bool confirm_overwrite(const PlannedFile& file, const struct stat& target);
    // The last bytes of a recorded complete file still match the source.
    bool same_tail(int dir_fd, const std::string& name, const PlannedFile& file);
    std::uint64_t verified_offset(const PlannedFile& file, int dir_fd, const std::string& part, ServerFile& source);
    // The server's connection is gone: the operation stops with 0xBFFC and
    // the terminal disconnects.
    void lose_connection();
    bool copy(ServerFile& source, int part_fd, const PlannedFile& file, std::uint64_t& offset, std::uint64_t& pending,
              std::chrono::steady_clock::time_point& last_event);
    bool check_byte_faults();
    void save_record(bool force);

    TransferRequest request_;
    TransferEvents events_;
    int destination_fd_ = -1;
    int parent_fd_ = -1;  // folder of the previous file, reused by the next
    std::vector<std::string> parent_parts_;
    std::unique_ptr<RecordFile> record_;
    std::optional<PartName> part_names_;  // of the running plan
    std::chrono::steady_clock::time_point last_save_{};
    std::optional<bool> overwrite_all_;
    bool stalled_ = false;
    std::optional<std::uint64_t> drop_at_, crash_at_, garbage_at_;
};

}  // namespace proxy
