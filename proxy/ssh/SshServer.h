// A real server reached over SSH: the session folder on it, its listings
// made from SFTP directory entries, transfer plans and SFTP reads. Every
// path is taken below the session folder's real path, and a link is only
// followed where its target stays inside it, checked again when a file is
// opened and around each folder's open. Every request waits at most the
// connection's deadline.
#pragma once

#include "proxy/DirectoryEntry.h"
#include "proxy/server/Server.h"
#include "proxy/ssh/SftpPrefetch.h"
#include "proxy/ssh/SftpStripes.h"
#include "proxy/ssh/SftpWalk.h"
#include "proxy/ssh/SshConnection.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace proxy {

class SshServer : public Server {
public:
    explicit SshServer(std::shared_ptr<SshConnection> connection,
                       std::chrono::seconds stall_timeout = std::chrono::seconds(30));
    ~SshServer() override;

    // A folder that gives more entries than this is taken as a server that
    // never ends its directory read.
    static constexpr std::size_t kMostEntries = SftpWalk::kMostEntries;
    // Files from this size on are read on the connection's extra streams too.
    static constexpr std::uint64_t kStripedFrom = 4 * SftpStripes::kBlock;

    // Finds <sessions>/<id> on the server: false when the id is not a single
    // safe path component or names no folder there.
    bool open_session(const std::string& sessions, const std::string& session_id);

    int list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) override;
    // Walks the sources on channels of its own, several folders at once
    // (see SftpWalk), or folder by folder where the server gives none.
    TransferPlan plan(const std::vector<std::string>& sources, bool backslashes) override;
    // Told as it grows, the sources' folders one by one as they are listed,
    // unless one source lies within another (a name that comes later could
    // then change a partial name of one that came before).
    void plan_growing(TransferPlan& into, PlanGrowth& growth, const std::vector<std::string>& sources,
                      bool backslashes) override;
    // The same plan, one request after another on the main channel.
    TransferPlan plan_folder_by_folder(const std::vector<std::string>& sources, bool backslashes);
    std::unique_ptr<ServerFile> open(const PlannedFile& file, std::uint16_t& failure) override;
    void read_ahead(const std::vector<const PlannedFile*>& files, bool more = false) override;
    void read_ahead_more(const std::vector<const PlannedFile*>& files, bool last) override;
    void end_read_ahead() override;
    bool lost() const override;
    void close() override;
    void set_stop(const void* owner, std::function<bool()> stop) override;

    SshConnection& connection() { return *connection_; }

private:
    std::string full(const std::string& relative) const;
    // The real path of `path` stays `root` or below it.
    static bool inside(SshConnection& c, const std::string& root, const std::string& path);
    bool inside(const std::string& path) { return inside(*connection_, root_, path); }
    static sftp_attributes stat(SshConnection& c, const std::string& path, bool follow);
    sftp_attributes stat(const std::string& path, bool follow) { return stat(*connection_, path, follow); }
    // The reason of a failed request (`c` locked); kConnectionLost when `c` is gone.
    static std::uint16_t failure_of(SshConnection& c);
    std::uint16_t failure_reason();
    // One blocking request under the connection's deadline.
    template <class Call>
    static auto ask(SshConnection& c, Call&& call) {
        SshConnection::Request request(c);
        return call();
    }
    template <class Call>
    auto ask(Call&& call) {
        return ask(*connection_, std::forward<Call>(call));
    }
    // The entry at `path` is still what the plan found: a regular file, or
    // (`linked`) a link, and its real path is inside the session. Checked
    // before a file is opened and again before its first read, so that an
    // entry or a folder on its way swapped for a link is never followed out
    // of the session. 0 or the reason the file fails with.
    static std::uint16_t check_entry(SshConnection& c, const std::string& root, const std::string& path, bool linked);
    // The open file is the planned one: regular, with the planned size and time.
    static std::uint16_t check_identity(sftp_attributes a, const PlannedFile& file);
    // Opens the planned file on `c` (locked) with the checks above; null
    // with `failure` set when it cannot be read.
    static sftp_file open_checked(SshConnection& c, const std::string& root, const std::string& path, bool linked,
                                  const PlannedFile& file, std::uint16_t& failure);
    DirectoryEntry entry_of(sftp_attributes a, const std::string& path);
    void walk(TransferPlan& plan, std::uint32_t index, const std::vector<std::string>& parts, int depth);
    bool is_linked(const std::string& name) const;
    // The files worth fetching ahead.
    std::vector<const PlannedFile*> fetched_ahead(const std::vector<const PlannedFile*>& files) const;

    std::shared_ptr<SshConnection> connection_;
    std::chrono::seconds stall_timeout_;
    std::string root_;  // real path of the session folder; names the session: never logged
    std::atomic<bool> lost_{false};
    // Planned files reached through a link, opened with their checks; the
    // walk adds to them while the first files are read.
    mutable std::mutex linked_lock_;
    std::set<std::string> linked_;
    std::unique_ptr<SftpPrefetch> prefetch_;
};

}  // namespace proxy
