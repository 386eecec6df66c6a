/*
 * Serves the listings, transfer plans and file contents of one session folder over SFTP.
 * open_session() must succeed first: it fixes root_, the resolved folder that relative names are
 * joined to and that resolved paths are compared with. Planning walks the sources and notes in
 * linked_ the files reached through a link; open() consults that set to decide whether a link may
 * stand at the path. Files can be fetched ahead in between, and open() looks there before it asks
 * the server. Failures become reason codes, and a dead connection latches lost_.
 */
#include "proxy/ssh/SshServer.h"

#include "proxy/ListingFormatter.h"
#include "proxy/ProxyReasons.h"
#include "proxy/SafePath.h"
#include "proxy/server/MemoryFile.h"
#include "proxy/ssh/SftpFile.h"
#include "proxy/ssh/SftpWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace proxy {

namespace {

// libssh leaves freeing the attributes to the caller; the unique_ptr does it on each early return
// and loop exit below.
struct AttributesFree {
    void operator()(sftp_attributes a) const { sftp_attributes_free(a); }
};
using Attributes = std::unique_ptr<sftp_attributes_struct, AttributesFree>;

// The cast comes before the multiplication because the 32-bit seconds would wrap: 1700000000 s
// becomes 1700000000000000000 ns, which fits 64 signed bits. Plans and later identity checks both
// use this function, so their values compare exactly.
std::int64_t mtime_ns_of(sftp_attributes a) { return static_cast<std::int64_t>(a->mtime) * 1000000000; }

// The link count, which SFTP version 3 gives only in the long name
// ("-rw-r--r--    1 user group ...").
std::uint64_t links_of(sftp_attributes a) {
    // Replies to a stat carry no long name, only directory reads do; such entries count one link.
    if (!a->longname) return 1;
    std::istringstream fields(a->longname);
    std::string mode;
    std::uint64_t links = 1;
    // For "-rw-r--r--    1 user group" the first field goes to mode and the second gives 1. The
    // explicit return matters because a failed extraction sets links to 0.
    if (!(fields >> mode >> links)) return 1;
    return links;
}

}  // namespace

// The connection is shared, not owned alone; the stall timeout is only kept here to be handed to
// each SftpFile that open() makes.
SshServer::SshServer(std::shared_ptr<SshConnection> connection, std::chrono::seconds stall_timeout)
    : connection_(std::move(connection)), stall_timeout_(stall_timeout) {}

SshServer::~SshServer() = default;

// Once lost_ is set the answer stays true and the connection is not asked again.
bool SshServer::lost() const { return lost_ || !connection_->connected(); }

// The flag is set first, so lost() already holds while the connection is still closing.
void SshServer::close() {
    lost_ = true;
    connection_->close();
}

void SshServer::set_stop(const void* owner, std::function<bool()> stop) {
    connection_->set_stop(owner, std::move(stop));
}

// Maps the last failed request on `c` to a reason. The session is examined before the SFTP error,
// which says nothing useful once the connection is gone. Codes without a case, such as a general
// failure, become kReadError. It leaves lost_ alone, so it also suits an extra stream, whose loss
// is not the loss of this server.
std::uint16_t SshServer::failure_of(SshConnection& c) {
    if (c.cut() || !c.session() || !ssh_is_connected(c.session()) || !c.sftp()) return reason::kConnectionLost;
    switch (sftp_get_error(c.sftp())) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH: return reason::kFileNotFound;
    case SSH_FX_PERMISSION_DENIED: return reason::kPermissionDenied;
    case SSH_FX_CONNECTION_LOST:
    case SSH_FX_NO_CONNECTION: return reason::kConnectionLost;
    default: return reason::kReadError;
    }
}

std::uint16_t SshServer::failure_reason() {
    // Called with the connection locked, after a failed request.
    const std::uint16_t why = failure_of(*connection_);
    // Only a lost connection latches; a missing or refused file leaves the server usable for the
    // next request.
    if (why == reason::kConnectionLost) lost_ = true;
    return why;
}

// Accepts the session only if its id is a single safe path component and names a real folder on
// the server. The path the server resolves it to becomes root_.
bool SshServer::open_session(const std::string& sessions, const std::string& session_id) {
    if (!ServerRoot::is_safe_component(session_id) || sessions.empty()) return false;
    const std::string path = sessions + "/" + session_id;
    auto g = connection_->lock();
    Attributes a(ask([&] { return sftp_lstat(connection_->sftp(), path.c_str()); }));
    // The lstat does not follow links, so a link standing in place of the session folder is
    // refused here.
    if (!a || a->type != SSH_FILEXFER_TYPE_DIRECTORY) return false;
    char* real = ask([&] { return sftp_canonicalize_path(connection_->sftp(), path.c_str()); });
    if (!real) return false;
    // root_ has to be the resolved form, since inside() compares it with resolved paths. If /data
    // is a link to /mnt/d, session "abc" gets the root /mnt/d/abc; with /data/abc each path would
    // seem to lie outside.
    root_ = real;
    std::free(real);
    return !root_.empty() && root_.front() == '/';
}

// An empty relative name means the session folder itself, without a trailing slash.
std::string SshServer::full(const std::string& relative) const {
    return relative.empty() ? root_ : root_ + "/" + relative;
}

// Lets the server resolve the links in `path` and tests whether the result is the root or lies
// below it. The character after the prefix must be a slash: with root /s/ab, the path /s/abc/x
// shares the prefix but has 'c' at index 5 and is refused. False also when the request fails, so
// callers that care tell the two apart by the connection's state.
bool SshServer::inside(SshConnection& c, const std::string& root, const std::string& path) {
    char* real = ask(c, [&] { return sftp_canonicalize_path(c.sftp(), path.c_str()); });
    if (!real) return false;
    const std::string r = real;
    std::free(real);
    return r == root || (r.size() > root.size() && r.compare(0, root.size(), root) == 0 && r[root.size()] == '/');
}

// Null on failure; otherwise the caller owns the result and has to free it, which is why callers
// wrap it in Attributes.
sftp_attributes SshServer::stat(SshConnection& c, const std::string& path, bool follow) {
    return ask(c, [&] { return follow ? sftp_stat(c.sftp(), path.c_str()) : sftp_lstat(c.sftp(), path.c_str()); });
}

// Call with the connection locked: a link costs two more requests, for its target and for what it
// leads to. An absent owner or group name is replaced by the number and flagged as such. Blocks
// are in units of 512 bytes: 5000 bytes take (5000 + 4095) / 4096 = 2 blocks of 4 KiB, given as
// 16.
DirectoryEntry SshServer::entry_of(sftp_attributes a, const std::string& path) {
    DirectoryEntry e;
    e.name = a->name ? a->name : "";
    e.mode = a->permissions;
    e.links = links_of(a);
    e.owner = a->owner && *a->owner ? a->owner : std::to_string(a->uid);
    e.owner_is_id = !(a->owner && *a->owner);
    e.group = a->group && *a->group ? a->group : std::to_string(a->gid);
    e.group_is_id = !(a->group && *a->group);
    e.size = a->size;
    e.mtime_sec = static_cast<std::int64_t>(a->mtime);
    e.mtime_nsec = 0;  // SFTP version 3 carries whole seconds only
    // SFTP gives no block count: the space of whole 4 KiB blocks.
    e.blocks = S_ISLNK(e.mode) ? 0 : (a->size + 4095) / 4096 * 8;
    if (S_ISLNK(e.mode)) {
        if (char* target = ask([&] { return sftp_readlink(connection_->sftp(), path.c_str()); })) {
            e.link_target = target;
            std::free(target);
        }
        // A link whose target is missing yields null here and counts as not leading to a
        // directory.
        Attributes followed(stat(path, true));
        e.link_to_directory = followed && followed->type == SSH_FILEXFER_TYPE_DIRECTORY;
    }
    return e;
}

// Returns 0 when the listing was written and 2 when it was not, usually after one error line to
// the sink. The connection stays locked for the whole listing, so the requests in between use the
// helpers that expect the lock to be held.
int SshServer::list(const std::string& relative, Flavour flavour, const LineSink& sink, std::size_t& left_out) {
    left_out = 0;
    const bool win = flavour == Flavour::Windows;
    const std::string shown = relative.empty() ? "." : relative;
    const std::string command = win ? "dir" : "ls";
    const std::string path = full(relative);
    auto g = connection_->lock();
    if (!connection_->sftp()) {
        lost_ = true;
        return 2;
    }
    // Follows links, so a link to a folder inside the session is listed by its contents.
    Attributes self(stat(path, true));
    if (!self) {
        const std::uint16_t why = failure_reason();
        sink(command + ": cannot access '" + shown + "': " +
             (why == reason::kPermissionDenied ? "Permission denied" : "No such file or directory"));
        return 2;
    }
    // Checked before any directory is opened: a path that leads out of the session is answered as
    // if access were denied.
    if (!inside(path)) {
        sink(command + ": cannot access '" + shown + "': Permission denied");
        return 2;
    }
    std::vector<DirectoryEntry> entries;
    std::size_t unlistable = 0;
    const bool folder = self->type == SSH_FILEXFER_TYPE_DIRECTORY;
    if (!folder) {
        // A single file is looked at again without following, so that a link is shown as a link
        // and not as its target.
        Attributes a(stat(path, false));
        if (!a) return 2;
        DirectoryEntry e = entry_of(a.get(), path);
        // A stat reply has no name, so it is cut from the request: "logs/a.txt" gives "a.txt", and
        // a name without a slash is kept whole.
        e.name = relative.substr(relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/') + 1);
        entries.push_back(std::move(e));
    } else {
        sftp_dir dir = ask([&] { return sftp_opendir(connection_->sftp(), path.c_str()); });
        if (!dir) {
            failure_reason();
            sink(command + ": cannot open directory '" + shown + "': Permission denied");
            return 2;
        }
        // Null means either the end of the folder or a failed read; sftp_dir_eof() below tells
        // which.
        while (sftp_attributes raw = ask([&] { return sftp_readdir(connection_->sftp(), dir); })) {
            Attributes a(raw);
            // Leaving here stops short of the end, so a folder beyond the limit is reported as a
            // reading error instead of being shown cut off.
            if (entries.size() >= kMostEntries) break;
            const std::string name = a->name ? a->name : "";
            if (name.empty() || name.find('/') != std::string::npos) {
                ++unlistable;  // not a name a server may give: left out, and counted
                continue;
            }
            entries.push_back(entry_of(a.get(), path + "/" + name));
        }
        // Has to be asked before the close, which frees `dir`.
        const bool complete = sftp_dir_eof(dir);
        ask([&] { return sftp_closedir(dir); });
        if (!complete) {
            failure_reason();
            sink(command + ": reading directory '" + shown + "': Input/output error");
            return 2;
        }
        // Swapped for a link between the check and the open: nothing read is shown.
        if (!inside(path)) {
            sink(command + ": cannot access '" + shown + "': Permission denied");
            return 2;
        }
    }
    if (win) {
        std::uint64_t free_bytes = 0;
        // An optional extension of OpenSSH servers; where it is not announced, or the request
        // fails, the free space is shown as 0.
        if (sftp_extension_supported(connection_->sftp(), "statvfs@openssh.com", "2"))
            if (sftp_statvfs_t v = ask([&] { return sftp_statvfs(connection_->sftp(), path.c_str()); })) {
                // Blocks available to ordinary users times the fragment size: 1000 blocks of 4096
                // bytes are 4096000 bytes.
                free_bytes = v->f_bavail * v->f_frsize;
                sftp_statvfs_free(v);
            }
        left_out = unlistable + ListingFormatter::dir(std::move(entries), shown, free_bytes, sink);
    } else {
        left_out = unlistable + ListingFormatter::ls(std::move(entries), folder, sink);
    }
    return 0;
}

// The plan in one piece: no callbacks are set in `whole`, so plan_growing() fills the plan only
// when its walk has ended.
TransferPlan SshServer::plan(const std::vector<std::string>& sources, bool backslashes) {
    TransferPlan plan;
    PlanGrowth whole;
    plan_growing(plan, whole, sources, backslashes);
    return plan;
}

namespace {

// Whether one source is another or lies within it.
bool overlapping(std::vector<std::vector<std::string>> sources) {
    // Sorting puts a path directly before those that extend it, so comparing neighbours is enough.
    // The comparison goes by whole components: {"a"} and {"a", "b"} overlap, {"ab"} and {"abc"} do
    // not. Equal sources overlap as well.
    std::sort(sources.begin(), sources.end());
    for (std::size_t i = 1; i < sources.size(); ++i) {
        const auto& a = sources[i - 1];
        const auto& b = sources[i];
        if (a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
    }
    return false;
}

}  // namespace

// Fills `into` while the walk runs, if both callbacks are set and no source overlaps another;
// otherwise it is filled at the end. `into` is changed under growth.lock, so a reader on another
// thread must hold that lock.
void SshServer::plan_growing(TransferPlan& into, PlanGrowth& growth, const std::vector<std::string>& sources,
                             bool backslashes) {
    {
        std::lock_guard<std::mutex> g(linked_lock_);
        linked_.clear();
    }
    SftpWalk walk(*connection_, root_);
    // A server that gives no second channel is walked on the first.
    if (!walk.ok()) {
        // Built in a local plan first, so that growth.lock is not held while the server is being
        // waited for.
        TransferPlan whole = plan_folder_by_folder(sources, backslashes);
        std::lock_guard<std::mutex> g(growth.lock);
        into = std::move(whole);
        return;
    }
    std::vector<std::vector<std::string>> walked;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        // A source that is refused at once keeps its place among the others.
        TransferPlan refused;
        // The scratch plan catches a refusal: without parts, its first file is the failed entry
        // that is handed to the walk.
        if (auto parts = refused.source_parts(i, sources[i], backslashes)) {
            walked.push_back(*parts);
            walk.add(i, std::move(*parts));
        } else {
            walk.add_refused(std::move(refused.files.front()));
        }
    }
    std::set<std::string> linked;
    const auto emit = [&](const SftpWalk::NameSink& names) {
        std::lock_guard<std::mutex> g(growth.lock);
        const bool appended = walk.emit(into, linked, names);
        std::lock_guard<std::mutex> l(linked_lock_);
        // Merged while growth.lock is still held: whoever sees a new file in the plan under that
        // lock finds its link mark already in place.
        linked_.merge(linked);
        return appended;
    };
    const bool grows = growth.grown && growth.names && !overlapping(std::move(walked));
    if (!walk.run([&] {
            if (grows && emit(growth.names)) growth.grown();
        })) {
        // What was emitted before the loss stays in the plan; the rest is not added.
        lost_ = true;
        return;
    }
    // Adds what the walk found since the last emit, or all of it if nothing was emitted on the
    // way.
    emit(grows ? growth.names : SftpWalk::NameSink{});
}

// Walks the sources one after the other on the main connection. After a loss it returns the plan
// as far as it got.
TransferPlan SshServer::plan_folder_by_folder(const std::vector<std::string>& sources, bool backslashes) {
    TransferPlan plan;
    {
        std::lock_guard<std::mutex> g(linked_lock_);
        linked_.clear();
    }
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        auto parts = plan.source_parts(i, sources[i], backslashes);
        // source_parts() has already recorded the refusal in the plan.
        if (!parts) continue;
        walk(plan, i, *parts, 0);
        if (lost_) break;
    }
    return plan;
}

// Adds one entry to the plan and descends if it is a folder; depth is 0 for a source itself. A
// failure becomes a file entry with its reason, and the walk goes on with the siblings unless the
// connection is lost. The connection is locked in two separate scopes and free during the
// recursion, because its mutex is not recursive and the call below locks it again.
void SshServer::walk(TransferPlan& plan, std::uint32_t index, const std::vector<std::string>& parts, int depth) {
    PlannedFile f;
    f.source_index = index;
    f.name = SafePath::join(parts);
    const std::string path = full(f.name);
    Attributes st, lst;
    {
        auto g = connection_->lock();
        if (!connection_->sftp()) {
            lost_ = true;
            return;
        }
        lst.reset(stat(path, false));
        if (!lst) {
            f.failure = failure_reason();
            plan.files.push_back(f);
            return;
        }
        // Every entry walked (a link, a source named by the client with links
        // on its way, a folder about to be opened) must stay inside the
        // session: checked after the lstat, right before a folder's open, so
        // that a folder swapped for a link since its parent was read is not
        // followed.
        const bool linked = lst->type == SSH_FILEXFER_TYPE_SYMLINK;
        if (!inside(path)) {
            f.failure = lost_ ? reason::kConnectionLost : reason::kPermissionDenied;
            plan.files.push_back(f);
            return;
        }
        // Only a link needs the second request; from here on `st` describes what the path leads
        // to.
        st.reset(linked ? stat(path, true) : nullptr);
        if (linked && !st) {
            f.failure = failure_reason();
            plan.files.push_back(f);
            return;
        }
        if (!linked) st = std::move(lst);
        if (st->type == SSH_FILEXFER_TYPE_REGULAR) {
            f.size = st->size;
            f.mtime_ns = mtime_ns_of(st.get());
            if (linked) {
                std::lock_guard<std::mutex> g(linked_lock_);
                // Without this mark open() would refuse the file, since a link is accepted only
                // where the plan met one.
                linked_.insert(f.name);
            }
            plan.files.push_back(f);
            return;
        }
        // A linked folder is accepted only as a source itself, at depth 0. A folder at depth 64 is
        // still read; the folders in it, at 65, are recorded as denied, which bounds the
        // recursion.
        if (st->type != SSH_FILEXFER_TYPE_DIRECTORY || (linked && depth > 0) || depth > 64) {
            f.failure = reason::kPermissionDenied;  // devices, sockets, linked folders
            plan.files.push_back(f);
            return;
        }
    }
    // Recorded before the open, so a folder that cannot be read appears here and also as a failed
    // entry.
    plan.folders.push_back(parts);
    // Only what the plan needs of each entry: a folder of many files is held
    // whole until it is sorted, and the library's attributes are far bigger.
    struct Found {
        std::string name;
        std::uint8_t type;
        std::uint64_t size;
        std::int64_t mtime_ns;
    };
    std::vector<Found> entries;
    {
        auto g = connection_->lock();
        sftp_dir dir = ask([&] { return sftp_opendir(connection_->sftp(), path.c_str()); });
        if (!dir) {
            f.failure = failure_reason();
            plan.files.push_back(f);
            return;
        }
        while (sftp_attributes raw = ask([&] { return sftp_readdir(connection_->sftp(), dir); })) {
            Attributes a(raw);
            // A folder beyond the limit leaves the loop before its end and fails as a whole below,
            // so the plan does not silently miss files.
            if (entries.size() >= kMostEntries) break;
            std::string n = a->name ? a->name : "";
            // Following "." or ".." would walk the same folder again or climb to its parent.
            if (n != "." && n != "..") entries.push_back({std::move(n), a->type, a->size, mtime_ns_of(a.get())});
        }
        const bool complete = sftp_dir_eof(dir);
        ask([&] { return sftp_closedir(dir); });
        if (!complete) {
            f.failure = failure_reason();
            plan.files.push_back(f);
            return;
        }
        // Swapped for a link between the check and the open: what was read
        // lies outside and none of it enters the plan.
        if (!inside(path)) {
            f.failure = lost_ ? reason::kConnectionLost : reason::kPermissionDenied;
            plan.files.push_back(f);
            return;
        }
    }
    // Servers may list in any order; sorting makes the plan's order depend on the names alone.
    std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    if (entries.empty()) ++plan.empty_folders;
    for (const Found& e : entries) {
        const std::string& n = e.name;
        // A name the server may give but that cannot be written here (a
        // separator, a control character, bytes that are not UTF-8) fails
        // under its escaped name, as for a folder server.
        if (!TransferPlan::is_transferable_name(n)) {
            plan.add_untransferable(index, f.name, n);
            continue;
        }
        // A plain file is taken from the directory entry: no request of its own.
        if (e.type == SSH_FILEXFER_TYPE_REGULAR) {
            // The reference holds only until the vector grows again, so it is not kept past this
            // block.
            PlannedFile& c = plan.files.emplace_back();
            c.source_index = index;
            // Reserved for the exact length, to allocate once per name: "logs", the slash and
            // "a.txt" need 4 + 1 + 5 = 10 characters.
            c.name.reserve(f.name.size() + 1 + n.size());
            c.name.append(f.name).append("/").append(n);
            c.size = e.size;
            c.mtime_ns = e.mtime_ns;
            continue;
        }
        auto child = parts;
        child.push_back(n);
        walk(plan, index, child, depth + 1);
        // Unwinds through all levels, so no further entries are tried on a dead connection.
        if (lost_) return;
    }
}

bool SshServer::is_linked(const std::string& name) const {
    std::lock_guard<std::mutex> g(linked_lock_);
    return linked_.count(name) != 0;
}

// Picks the files worth reading ahead: planned without failure, no larger than
// SftpPrefetch::kLargest and not reached through a link. Linked files are left to open(), which
// passes the link mark on to its checks. The result points to the caller's own entries.
std::vector<const PlannedFile*> SshServer::fetched_ahead(const std::vector<const PlannedFile*>& files) const {
    std::vector<const PlannedFile*> wanted;
    std::lock_guard<std::mutex> g(linked_lock_);
    for (const PlannedFile* f : files)
        if (!f->failure && f->size <= SftpPrefetch::kLargest && !linked_.count(f->name)) wanted.push_back(f);
    return wanted;
}

void SshServer::read_ahead(const std::vector<const PlannedFile*>& files, bool more) {
    std::vector<const PlannedFile*> wanted = fetched_ahead(files);
    // The earlier read-ahead is ended before its successor is built, so the two do not run side by
    // side.
    prefetch_.reset();
    if (wanted.size() < 2 && !more) return;  // one file gains nothing
    // The callback holds a plain pointer, so the prefetch must not outlive the connection.
    prefetch_ = std::make_unique<SftpPrefetch>(*connection_, root_, std::move(wanted),
                                               [c = connection_.get()] { return c->stop_requested(); }, more);
    // If it could not be set up, open() simply reads each file on its own.
    if (!prefetch_->ok()) prefetch_.reset();
}

void SshServer::read_ahead_more(const std::vector<const PlannedFile*>& files, bool last) {
    // Does nothing if no read-ahead is under way, so callers need not know whether it was started.
    if (prefetch_) prefetch_->add(fetched_ahead(files), last);
}

void SshServer::end_read_ahead() { prefetch_.reset(); }

// Returns 0 if the path may be opened: a regular file, or a link where the plan met one, that
// resolves to a place inside the root. `c` must be locked; it may be the main connection or an
// extra stream.
std::uint16_t SshServer::check_entry(SshConnection& c, const std::string& root, const std::string& path,
                                     bool linked) {
    Attributes lst(stat(c, path, false));
    if (!lst) return failure_of(c);
    const bool regular = lst->type == SSH_FILEXFER_TYPE_REGULAR;
    const bool link = lst->type == SSH_FILEXFER_TYPE_SYMLINK;
    if (!(regular || (linked && link))) return reason::kPermissionDenied;
    if (!inside(c, root, path)) {
        const std::uint16_t why = failure_of(c);
        // inside() is also false when the request failed, so a lost connection is told apart from
        // a path that leads out.
        return why == reason::kConnectionLost ? why : reason::kPermissionDenied;
    }
    return 0;
}

// The open file must still be the one planned: if 100 bytes were planned and the server now
// reports 120, or the time differs, it fails as a read error instead of sending other contents
// than announced.
std::uint16_t SshServer::check_identity(sftp_attributes a, const PlannedFile& file) {
    if (a->type != SSH_FILEXFER_TYPE_REGULAR) return reason::kPermissionDenied;
    if (a->size != file.size || mtime_ns_of(a) != file.mtime_ns) return reason::kReadError;
    return 0;
}

// Returns the file, or null with `failure` set. Contents fetched ahead are served from memory
// without locking the connection; when take() gives nothing, the file is opened in the usual way.
std::unique_ptr<ServerFile> SshServer::open(const PlannedFile& file, std::uint16_t& failure) {
    const std::string path = full(file.name);
    if (prefetch_)
        if (auto fetched = prefetch_->take(file)) {
            if (fetched->failure) {
                failure = fetched->failure;
                if (failure == reason::kConnectionLost) lost_ = true;
                return nullptr;
            }
            return std::make_unique<MemoryFile>(std::move(fetched->data));
        }
    auto g = connection_->lock();
    if (!connection_->sftp()) {
        lost_ = true;
        failure = reason::kConnectionLost;
        return nullptr;
    }
    // Takes linked_lock_ while the connection is locked, the same order as in walk(); taking them
    // the other way round could deadlock.
    const bool linked = is_linked(file.name);
    sftp_file handle = open_checked(*connection_, root_, path, linked, file, failure);
    if (!handle) {
        if (failure == reason::kConnectionLost) lost_ = true;
        return nullptr;
    }
    // Stays empty for smaller files, or when only one stream is configured.
    SftpStripes::Opener opener;
    if (file.size >= kStripedFrom && connection_->streams() > 1)
        // Each extra stream opens the file for itself, with the same checks.
        opener = [root = root_, path, linked, file](SshConnection& c) -> sftp_file {
            auto g = c.lock();
            // An extra stream that cannot open the file only yields null; its reason does not
            // replace the outcome of the main open.
            std::uint16_t ignored = 0;
            return c.sftp() ? open_checked(c, root, path, linked, file, ignored) : nullptr;
        };
    // The handle now belongs to the SftpFile. The connection is still locked during this
    // construction.
    return std::make_unique<SftpFile>(*connection_, handle, file.size, stall_timeout_, std::move(opener));
}

// Checks the path, opens it, compares the open file with the plan and checks the path again. On
// success `failure` is 0 and the caller owns the handle; otherwise null is returned. `c` must be
// locked.
sftp_file SshServer::open_checked(SshConnection& c, const std::string& root, const std::string& path, bool linked,
                                  const PlannedFile& file, std::uint16_t& failure) {
    // The entry may have been replaced by a link since the plan was made:
    // checked before the open, and on the open file before its first read.
    if ((failure = check_entry(c, root, path, linked))) return nullptr;
    sftp_file handle = ask(c, [&] { return sftp_open(c.sftp(), path.c_str(), O_RDONLY, 0); });
    if (!handle) {
        failure = failure_of(c);
        return nullptr;
    }
    // Asked of the handle, not the path, so it describes the file really opened even if the name
    // has changed hands since.
    Attributes st(ask(c, [&] { return sftp_fstat(handle); }));
    failure = !st ? failure_of(c) : check_identity(st.get(), file);
    // The second look at the path catches a swap between the first check and the open.
    if (!failure) failure = check_entry(c, root, path, linked);
    if (failure) {
        // Closing is a request too, so it is sent only while the connection still stands.
        if (failure != reason::kConnectionLost) ask(c, [&] { return sftp_close(handle); });
        return nullptr;
    }
    return handle;
}

}  // namespace proxy
