/*
 * Turns the sources of a transfer into a list of files, each with size and time or a failure
 * reason, and a list of folders, without reading any file's contents. build() checks each source
 * with source_parts() and hands the good ones to walk(), which calls itself for subfolders and
 * appends to the plan as it goes. Trouble with one entry becomes a failed file and the walk goes
 * on with the rest. Failed lookups are explained by errno, so it has to reach reason_of()
 * unchanged.
 */
#include "proxy/TransferPlan.h"

#include "proxy/ListingFormatter.h"
#include "proxy/LogText.h"
#include "proxy/ProxyReasons.h"
#include "proxy/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace proxy {

namespace {
std::uint16_t reason_of(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return reason::kFileNotFound;
    case EXDEV:
    case ELOOP:
    case EACCES:
    case EPERM: return reason::kPermissionDenied;
    default: return reason::kReadError;
    }
}

bool stat_beneath(int session_fd, const std::string& relative, int flags, struct stat& st) {
    // O_PATH needs no read permission on the entry and does not really open a device or pipe, so
    // looking at one has no side effects.
    const int fd = SafePath::open_beneath(session_fd, relative, O_PATH | flags);
    if (fd < 0) return false;
    const bool ok = fstat(fd, &st) == 0;
    // close() may overwrite errno, which walk() turns into the failure reason.
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

std::int64_t mtime_of(const struct stat& st) {
    // The cast comes before the multiplication so that it is done in 64 bits; 2 s and 5 ns give
    // 2000000005.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
}  // namespace

bool TransferPlan::is_transferable_name(const std::string& name) {
    return ServerRoot::is_safe_component(name) && ListingFormatter::is_listable(name);
}

std::optional<std::vector<std::string>> TransferPlan::source_parts(std::uint32_t index, const std::string& source,
                                                                   bool backslashes) {
    // A failed split and an empty result end alike: the source is planned as failed, under its
    // text as given.
    auto parts = SafePath::split_remote(source, backslashes);
    if (parts && !parts->empty()) return parts;
    PlannedFile f;
    f.source_index = index;
    f.name = source;
    f.failure = reason::kPermissionDenied;
    files.push_back(std::move(f));
    return std::nullopt;
}

void TransferPlan::add_untransferable(std::uint32_t index, const std::string& folder, const std::string& name) {
    PlannedFile f;
    f.source_index = index;
    // This name is for display: the escaping can make it differ from the entry's name on disk.
    f.name = folder + "/" + LogText::escaped(name);
    f.failure = reason::kPermissionDenied;
    files.push_back(std::move(f));
}

TransferPlan TransferPlan::build(int session_fd, const std::vector<std::string>& sources, bool backslashes) {
    TransferPlan plan;
    for (std::uint32_t i = 0; i < sources.size(); ++i) {
        if (auto parts = plan.source_parts(i, sources[i], backslashes))
            plan.walk(session_fd, i, *parts, 0);
    }
    return plan;
}

void TransferPlan::walk(int session_fd, std::uint32_t index, const std::vector<std::string>& parts, int depth) {
    PlannedFile f;
    f.source_index = index;
    f.name = SafePath::join(parts);
    std::string rel = f.name;
    // The entry itself first, then what a link names: both looked up beneath
    // the session, so that nothing outside it is even looked at.
    struct stat lst, st;
    // For anything but a link, the comma expression copies lst to st and yields false, meaning no
    // error. For a link, the second lookup follows it, so the size and time below are those of the
    // target.
    if (!stat_beneath(session_fd, rel, O_NOFOLLOW, lst) ||
        (S_ISLNK(lst.st_mode) ? !stat_beneath(session_fd, rel, 0, st) : (st = lst, false))) {
        f.failure = reason_of(errno);
        files.push_back(f);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        f.size = static_cast<std::uint64_t>(st.st_size);
        f.mtime_ns = mtime_of(st);
        files.push_back(f);
        return;
    }
    // A source may itself be a link to a folder (depth 0). Further down such a link fails, since
    // one that points to a parent would lead the walk round in circles.
    const bool linked = depth > 0 && S_ISLNK(lst.st_mode);
    if (!S_ISDIR(st.st_mode) || linked || depth > 64) {
        f.failure = reason::kPermissionDenied;  // devices, sockets, linked folders
        files.push_back(f);
        return;
    }
    // Added before the recursion, which is what puts parents ahead of their children. A folder
    // that then cannot be opened stands here and also among the files, as failed.
    folders.push_back(parts);
    int dfd = SafePath::open_beneath(session_fd, rel, O_RDONLY | O_DIRECTORY);
    DIR* d = dfd >= 0 ? fdopendir(dfd) : nullptr;
    if (!d) {
        // fdopendir() takes over the descriptor only when it succeeds.
        if (dfd >= 0) close(dfd);
        f.failure = reason_of(errno);
        files.push_back(f);
        return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") entries.emplace_back(n, e->d_type);
    }
    // readdir() promises no order; sorting by name gives the same plan for the same tree.
    std::sort(entries.begin(), entries.end());
    // Counts folders without any entry; one whose names are all refused below is not empty.
    if (entries.empty()) ++empty_folders;
    for (const auto& [n, type] : entries) {
        // A name that cannot be written beside the others: a separator, a
        // control character, bytes that are not UTF-8.
        if (!is_transferable_name(n)) {
            add_untransferable(index, f.name, n);
            continue;
        }
        // A plain file is taken from the listing at the cost of one stat; any
        // other entry is resolved again beneath the session.
        struct stat cst;
        // Some file systems give no type (DT_UNKNOWN), so the stat decides. An entry that has
        // become a link since the listing fails S_ISREG and goes through walk() instead.
        if ((type == DT_REG || type == DT_UNKNOWN) && fstatat(dirfd(d), n.c_str(), &cst, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(cst.st_mode)) {
            PlannedFile& c = files.emplace_back();
            c.source_index = index;
            c.name.reserve(f.name.size() + 1 + n.size());
            c.name.append(f.name).append("/").append(n);
            c.size = static_cast<std::uint64_t>(cst.st_size);
            c.mtime_ns = mtime_of(cst);
            continue;
        }
        auto child = parts;
        child.push_back(n);
        // The directory stays open during the recursion, so each level holds a descriptor, up to
        // 65 of them (depth 0 to 64).
        walk(session_fd, index, child, depth + 1);
    }
    closedir(d);
}

}  // namespace proxy
