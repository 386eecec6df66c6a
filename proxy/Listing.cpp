/*
 * Gathers the entries of a folder, or one single entry, and has ListingFormatter write them as ls
 * or dir would. run opens the path beneath the session, and for a folder read_folder collects each
 * entry with entry_of and complete_link. Anything that is not a folder is looked up again through
 * its parent, so that a link can be shown as itself. Failures become one error line in the sink
 * and status 2.
 */
#include "proxy/Listing.h"

#include "proxy/ListingFormatter.h"
#include "proxy/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

namespace proxy {

namespace {

// User and group names of one listing, each looked up once. An id without
// a name is shown as the number, as ls shows it.
class NameCache {
public:
    // Returns the text to show and whether it is a bare id. The number is the starting value and
    // stays when the lookup finds nothing, and that result is cached too. The reference stays good
    // as the map grows, since unordered_map does not move its elements.
    const std::pair<std::string, bool>& user(uid_t uid) {
        auto found = users_.find(uid);
        if (found != users_.end()) return found->second;
        std::pair<std::string, bool> name{std::to_string(uid), true};
        lookup([&](char* buf, std::size_t size) {
            struct passwd pw, *result = nullptr;
            int e = getpwuid_r(uid, &pw, buf, size, &result);
            // Copied at once, because pw_name points into the buffer that lookup frees on return.
            if (e == 0 && result) name = {result->pw_name, false};
            return e;
        });
        return users_.emplace(uid, std::move(name)).first->second;
    }
    const std::pair<std::string, bool>& group(gid_t gid) {
        auto found = groups_.find(gid);
        if (found != groups_.end()) return found->second;
        std::pair<std::string, bool> name{std::to_string(gid), true};
        lookup([&](char* buf, std::size_t size) {
            struct group gr, *result = nullptr;
            int e = getgrgid_r(gid, &gr, buf, size, &result);
            if (e == 0 && result) name = {result->gr_name, false};
            return e;
        });
        return groups_.emplace(gid, std::move(name)).first->second;
    }

private:
    // Runs a *_r lookup with a buffer that grows while it is too small.
    template <typename Lookup>
    static void lookup(const Lookup& run) {
        // Doubles from 4096 bytes on ERANGE; the last try has 1 MiB, after which the caller keeps
        // the number.
        std::vector<char> buf(4096);
        while (run(buf.data(), buf.size()) == ERANGE && buf.size() < (1u << 20)) buf.resize(buf.size() * 2);
    }

    std::unordered_map<uid_t, std::pair<std::string, bool>> users_;
    std::unordered_map<gid_t, std::pair<std::string, bool>> groups_;
};

// readlinkat neither ends the text with a null nor reports that it was cut. A result that fills
// the buffer may therefore be incomplete, and is read again with twice the room. Returns an empty
// text on failure.
std::string read_link(int dir_fd, const std::string& name, std::size_t size_hint) {
    std::string target(size_hint > 0 ? size_hint : 256, '\0');
    for (;;) {
        ssize_t n = readlinkat(dir_fd, name.c_str(), target.data(), target.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Whether the link `path` (below the session) ends at a folder of the
// session; a target outside the session counts as no folder.
bool links_to_folder(int session_fd, const std::string& path) {
    // O_PATH needs no read permission on the target itself, so a folder this user cannot list
    // still counts as one.
    int fd = SafePath::open_beneath(session_fd, path, O_PATH);
    if (fd < 0) return false;
    struct stat st;
    bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return folder;
}

// Copies what lstat gave into an entry. For a link, size is the length of its target text, which
// complete_link relies on; the device numbers are set for device nodes only.
DirectoryEntry entry_of(std::string name, const struct stat& st, NameCache& names) {
    DirectoryEntry e;
    e.name = std::move(name);
    e.mode = st.st_mode;
    e.links = st.st_nlink;
    const auto& user = names.user(st.st_uid);
    e.owner = user.first;
    e.owner_is_id = user.second;
    const auto& group = names.group(st.st_gid);
    e.group = group.first;
    e.group_is_id = group.second;
    e.size = static_cast<std::uint64_t>(st.st_size);
    e.mtime_sec = st.st_mtim.tv_sec;
    e.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    e.blocks = static_cast<std::uint64_t>(st.st_blocks);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        e.device_major = major(st.st_rdev);
        e.device_minor = minor(st.st_rdev);
    }
    return e;
}

// Fills in what lstat does not say about a link: its target and whether it
// ends at a folder of the session.
void complete_link(DirectoryEntry& e, int session_fd, int dir_fd, const std::string& folder) {
    if (!S_ISLNK(e.mode)) return;
    // One byte more than the target's length lets the first read succeed: a target of 11 bytes
    // gets a buffer of 12.
    e.link_target = read_link(dir_fd, e.name, static_cast<std::size_t>(e.size) + 1);
    if (e.name != "." && e.name != "..")
        e.link_to_directory = links_to_folder(session_fd, folder.empty() ? e.name : folder + "/" + e.name);
}

// f_bavail counts the blocks open to ordinary users, in units of f_frsize. A failed query shows as
// 0.
std::uint64_t free_bytes(int dir_fd) {
    struct statvfs vfs;
    return fstatvfs(dir_fd, &vfs) == 0 ? static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize : 0;
}

}  // namespace

bool Listing::read_folder(int session_fd, int dir_fd, const std::string& folder, std::vector<DirectoryEntry>& out) {
    // Opened anew because run passes an O_PATH descriptor, which cannot be read. The new one
    // belongs to the DIR once fdopendir succeeds and is closed by closedir; dir_fd stays the
    // caller's.
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) close(fd);
        return false;
    }
    NameCache names;
    while (dirent* de = readdir(d)) {
        struct stat st;
        // An entry removed since readdir saw it is simply not there any more.
        if (fstatat(dirfd(d), de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Entries are added to whatever `out` already holds. The link details come second, since
        // they are filled in from the stored name, mode and size.
        out.push_back(entry_of(de->d_name, st, names));
        complete_link(out.back(), session_fd, dirfd(d), folder);
    }
    closedir(d);
    return true;
}

int Listing::run(int session_fd, const std::string& relative, Flavour flavour, const LineSink& sink,
                 std::size_t& left_out) {
    const bool win = flavour == Flavour::Windows;
    const char* command = win ? "dir" : "ls";
    left_out = 0;
    std::string shown = relative.empty() ? "." : relative;
    // The folder itself, or the parent of a single entry.
    int fd = SafePath::open_beneath(session_fd, relative, O_PATH);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // Saved first, since close may change errno.
        int e = errno;
        if (fd >= 0) close(fd);
        // These three errors share one text, so the line does not tell a path that leads out of
        // the session from one that is forbidden.
        std::string why = e == EXDEV || e == ELOOP || e == EACCES ? "Permission denied" : "No such file or directory";
        sink(std::string(command) + ": cannot access '" + shown + "': " + why);
        return 2;
    }
    std::vector<DirectoryEntry> entries;
    if (S_ISDIR(st.st_mode)) {
        bool read = read_folder(session_fd, fd, relative, entries);
        if (!read) {
            close(fd);
            sink(std::string(command) + ": cannot open directory '" + shown + "': Permission denied");
            return 2;
        }
        // fd must stay open until here, as the dir form asks it for the free space.
        left_out = win ? ListingFormatter::dir(std::move(entries), relative, free_bytes(fd), sink)
                       : ListingFormatter::ls(std::move(entries), true, sink);
        close(fd);
        return 0;
    }
    close(fd);
    // A single entry, shown as itself (a link as the link).
    const std::size_t slash = relative.rfind('/');
    // "a/b/c.txt" splits into "a/b" and "c.txt"; a plain "c.txt" has an empty parent, which stands
    // for the session folder.
    const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    fd = SafePath::open_beneath(session_fd, parent, O_PATH | O_DIRECTORY);
    struct stat lst;
    // Not following the link here is what makes it appear as a link, where the first fstat
    // described what the path opened to.
    if (fd < 0 || fstatat(fd, name.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
        if (fd >= 0) close(fd);
        sink(std::string(command) + ": cannot access '" + shown + "': Permission denied");
        return 2;
    }
    NameCache names;
    entries.push_back(entry_of(name, lst, names));
    complete_link(entries.back(), session_fd, fd, parent);
    // The false leaves out the "total" line, which belongs to folders only.
    left_out = win ? ListingFormatter::dir(std::move(entries), relative, free_bytes(fd), sink)
                   : ListingFormatter::ls(std::move(entries), false, sink);
    close(fd);
    return 0;
}

}  // namespace proxy
