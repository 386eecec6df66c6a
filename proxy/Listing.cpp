#include "proxy/Listing.h"

#include "proxy/SafePath.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace proxy {

namespace {

void split_lines(std::string& pending, const Listing::LineSink& sink, bool flush) {
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = pending.find('\n', start);
        if (nl == std::string::npos) break;
        sink(pending.substr(start, nl - start));
        start = nl + 1;
    }
    pending.erase(0, start);
    if (flush && !pending.empty()) {
        sink(pending);
        pending.clear();
    }
}

std::string dir_time(time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%Y/%m/%d  %H:%M", &tm);
    return buf;
}

std::string pad_left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

}  // namespace

int Listing::run(int session_fd, const std::string& relative, Flavour flavour, const LineSink& sink) {
    const bool win = flavour == Flavour::Windows;
    std::string shown = relative.empty() ? "." : relative;
    // The folder itself, or the parent of a single entry.
    int fd = SafePath::open_beneath(session_fd, relative, O_PATH);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        int e = errno;
        if (fd >= 0) close(fd);
        std::string why = e == EXDEV || e == ELOOP || e == EACCES ? "Permission denied" : "No such file or directory";
        sink(std::string(win ? "dir" : "ls") + ": cannot access '" + shown + "': " + why);
        return 2;
    }
    std::string name = ".";
    if (!S_ISDIR(st.st_mode)) {
        close(fd);
        std::size_t slash = relative.rfind('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        fd = SafePath::open_beneath(session_fd, slash == std::string::npos ? "" : relative.substr(0, slash), O_PATH | O_DIRECTORY);
        if (fd < 0) {
            sink(std::string(win ? "dir" : "ls") + ": cannot access '" + shown + "': Permission denied");
            return 2;
        }
    }
    int status = win ? run_dir(fd, name, shown, sink) : run_ls(fd, name, shown, sink);
    close(fd);
    return status;
}

int Listing::run_ls(int dir_fd, const std::string& name, const std::string& shown, const LineSink& sink) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addfchdir_np(&actions, dir_fd);
    std::vector<std::string> args = {"/bin/ls", "-al", "--full-time", "--group-directories-first",
                                     "--quoting-style=literal", "--", name};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A fixed environment: the C locale gives the English error lines and
    // byte-exact names, whatever the user's settings.
    char env0[] = "LC_ALL=C.UTF-8";
    char env1[] = "PATH=/usr/bin:/bin";
    char* envp[] = {env0, env1, nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/ls", &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        sink("ls: cannot open directory '" + shown + "': " + std::strerror(rc));
        return 2;
    }
    std::string pending;
    char buf[16384];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        split_lines(pending, sink, false);
    }
    split_lines(pending, sink, true);
    close(out[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 2;
}

int Listing::run_dir(int dir_fd, const std::string& name, const std::string& shown, const LineSink& sink) {
    struct Entry { std::string name; struct stat st; };
    std::vector<Entry> entries;
    struct stat self;
    if (fstatat(dir_fd, name.c_str(), &self, name == "." ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        sink("dir: cannot access '" + shown + "': No such file or directory");
        return 1;
    }
    if (name != ".") {
        entries.push_back({name, self});
    } else {
        int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
        if (!d) {
            if (fd >= 0) close(fd);
            sink("dir: cannot open directory '" + shown + "': Permission denied");
            return 1;
        }
        while (dirent* e = readdir(d)) {
            Entry entry{e->d_name, {}};
            if (fstatat(dirfd(d), e->d_name, &entry.st, 0) != 0 &&
                fstatat(dirfd(d), e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            entries.push_back(std::move(entry));
        }
        closedir(d);
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
            if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
    }
    std::string folder = shown == "." ? "" : "\\" + shown;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    sink(" Volume in drive S is session");
    sink(" Volume Serial Number is 5A52-0001");
    sink("");
    sink(" Directory of S:\\session" + folder);
    sink("");
    std::uint64_t files = 0, dirs = 0, bytes = 0;
    for (const auto& e : entries) {
        std::string line = dir_time(e.st.st_mtime) + "    ";
        if (S_ISDIR(e.st.st_mode)) {
            line += "<DIR>          " + e.name;
            ++dirs;
        } else {
            line += pad_left(std::to_string(e.st.st_size), 14) + " " + e.name;
            ++files;
            bytes += static_cast<std::uint64_t>(e.st.st_size);
        }
        sink(line);
    }
    struct statvfs vfs;
    std::uint64_t free_bytes = fstatvfs(dir_fd, &vfs) == 0 ? static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize : 0;
    sink(pad_left(std::to_string(files), 16) + " File(s) " + pad_left(std::to_string(bytes), 14) + " bytes");
    sink(pad_left(std::to_string(dirs), 16) + " Dir(s) " + pad_left(std::to_string(free_bytes), 15) + " bytes free");
    return 0;
}

}  // namespace proxy
