// The walk of a transfer's sources on a server reached over SSH, on a few
// SFTP channels of its own at once: the server answers each channel in a
// process of its own, several folders are looked at, opened and read at the
// same time, and each folder has several directory reads in flight, so that
// a tree is not walked one round trip after another. The plan it gives is
// the one a walk folder by folder would give, in the same order, and it is
// given as it grows: the entries up to the first one still walked.
//
// The same checks as for one folder at a time: an entry's lstat and real
// path are answered before anything else is asked about it (a link is
// followed only where its real path stays inside the session, a linked
// folder is not descended); a folder's real path is checked before its open
// and again after its listing, whose entries are taken only if the folder
// still lies inside. A server that leaves a request unanswered past the
// deadline, or still after the stop grace once a stop was asked for, has
// the connection cut, as for any request.
#pragma once

#include "proxy/TransferPlan.h"
#include "proxy/ssh/SftpChannel.h"
#include "proxy/ssh/SshConnection.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace proxy {

class SftpWalk {
public:
    // Channels opened as folders wait for one (a server allows ten sessions
    // by default, the main channel and the read-ahead's included).
    static constexpr unsigned kChannels = 8;
    // Folders under way on one channel, and directory reads of one folder in flight.
    static constexpr unsigned kFoldersPerChannel = 8;
    static constexpr unsigned kReadsInFlight = 4;
    // Those of the folder that the plan told so far waits for.
    static constexpr unsigned kHeadReadsInFlight = 16;
    // A folder that gives more entries than this is taken as a server that
    // never ends its directory read.
    static constexpr std::size_t kMostEntries = 1u << 18;

    // Opens the first channel; ok() when it could be opened.
    // `root`: the real path of the session folder.
    SftpWalk(SshConnection& connection, std::string root);
    ~SftpWalk();
    SftpWalk(const SftpWalk&) = delete;
    SftpWalk& operator=(const SftpWalk&) = delete;

    bool ok() const { return !channels_.empty(); }
    // The sources in their order: one to walk, its parts below the
    // session, or one refused at once (planned as it is).
    void add(std::uint32_t source_index, std::vector<std::string> parts);
    void add_refused(PlannedFile file);
    // Walks every source added, calling `after_pass` (may be empty) after
    // each pass over the channels; false when the connection was lost.
    bool run(const std::function<void()>& after_pass = {});

    // Told of each name the plan will hold in a folder, before the first
    // file of that folder is appended.
    using NameSink = std::function<void(std::string_view folder, const std::vector<std::string_view>& names)>;
    // Appends to the plan what is walked, in the sources' order, up to the
    // first entry still under way (each entry once: the walk's copies go
    // as they are taken); the names of the files reached through a link go
    // to `linked`. Whether anything was appended.
    bool emit(TransferPlan& plan, std::set<std::string>& linked, const NameSink& names = {});
    bool emitted_all() const { return top_ >= tops_.size(); }

private:
    enum class Stage { Queued, Look, Follow, Open, Read, Verify, Done };
    enum class What { Failed, File, Folder };
    enum class Answer { Lstat, Realpath, Stat, Opendir, Readdir, Verify, Closed };
    // An entry of a listing, its name in the folder's `names`: a folder of
    // many files is sorted without moving a string.
    // 24 bytes: the entries of folders still to be told are held beside the
    // files already under way.
    struct Found {
        std::uint32_t at;           // of the name
        std::uint32_t length : 24;  // of the name (a packet is far shorter)
        std::uint32_t kind : 8;     // the type bits of its mode, shifted down
        std::uint32_t child;        // node walked for it (0: none; node indexes start at 1)
        std::uint32_t mtime;        // whole seconds, as SFTP version 3 gives them
        std::uint64_t size;
        std::uint32_t type() const { return std::uint32_t{kind} << 12; }
        std::int64_t mtime_ns() const { return static_cast<std::int64_t>(mtime) * 1000000000; }
    };
    struct Node {
        std::vector<std::string> parts;
        std::string path;
        std::uint32_t source = 0;
        int depth = 0;
        unsigned channel = 0;
        Stage stage = Stage::Queued;
        What what = What::Failed;
        unsigned waiting = 0;  // answers of the look still to come
        bool link = false, inside = false, looked = false;
        std::uint32_t type = 0;
        std::uint64_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint16_t failure = 0;  // of the entry, or of a folder's listing
        std::string handle;
        unsigned reads = 0;  // directory reads in flight
        bool at_end = false;
        std::vector<Found> entries;
        std::string names;
        std::string_view name_of(const Found& e) const { return std::string_view(names).substr(e.at, e.length); }
    };
    struct Channel {
        std::unique_ptr<SftpChannel> sftp;
        std::unordered_map<std::uint32_t, std::pair<std::size_t, Answer>> asked;
        unsigned folders = 0;  // nodes under way on it
    };

    // Up to `count` more channels at once (the connection locked); false
    // when the server gives none.
    bool open_channels(std::size_t count);
    std::size_t new_node(std::uint32_t source, std::vector<std::string> parts, int depth);
    void tell_names(const Node& n, const std::string& folder, const NameSink& names) const;
    void start_queued();
    void ask(std::size_t node, std::uint8_t type, Answer answer, const std::string& body);
    void ask_path(std::size_t node, std::uint8_t type, Answer answer);
    void ask_handle(std::size_t node, std::uint8_t type, Answer answer);
    void handle(unsigned channel, std::uint8_t type, std::uint32_t id, const char* body, std::size_t size);
    void looked(std::size_t node);
    // The entry (followed when a link) is what `a` says: a file, a folder to open or a failure.
    void decide(std::size_t node, std::uint32_t type, std::uint64_t size, std::int64_t mtime_ns);
    void read_more(std::size_t node);
    void listed(std::size_t node);
    void done(std::size_t node);
    bool is_inside(const char* body, std::size_t size) const;
    // Reads the entries of a NAME answer; false when it is malformed.
    bool take_entries(Node& n, const char* body, std::size_t size);
    // One pass over the channels: writes, reads and handles what came;
    // whether anything came, -1 when the connection is gone.
    int pass();
    // Appends a node that is no folder to be listed; whether it is one.
    bool emit_leaf(Node& n, TransferPlan& plan, std::set<std::string>& linked);
    // Appends a listed folder and goes into it.
    void enter(std::size_t node, TransferPlan& plan, const NameSink& names);

    SshConnection& connection_;
    std::string root_;
    std::vector<Channel> channels_;
    std::deque<Node> nodes_;  // index 0 unused
    std::deque<std::size_t> queued_;
    // The sources' nodes in order, and where emit() is: the source, and
    // the folders entered with the next entry of each.
    std::vector<std::size_t> tops_;
    std::size_t top_ = 0;
    struct Frame {
        std::size_t node;
        std::size_t next = 0;
    };
    std::vector<Frame> frames_;
    bool told_tops_ = false;
    std::size_t head_ = 0;  // the node emit() waits for
    std::size_t under_way_ = 0;  // nodes started and not done
    std::uint32_t next_id_ = 1;
    bool no_more_channels_ = false;
};

}  // namespace proxy
