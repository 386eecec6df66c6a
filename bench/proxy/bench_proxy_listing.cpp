// The proxy's listing of a 100,000-entry folder (lstat of every entry and
// the lines written by ListingFormatter) against running GNU ls on the same
// folder and reading its output, as the proxy once did. Counter: lines. The
// folder lives in /tmp and is removed at the end.
#include "proxy/Listing.h"

#include "support_proxy_peer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

using namespace proxytest;

namespace {

// Times two ways of listing one folder: proxy::Listing::run within this process on an open
// directory descriptor, and a spawned /bin/ls whose output is read through a pipe. Both benchmarks
// share the folder that folder() builds on first use, and both count lines and bytes. They are
// measured in wall-clock time because ls does its work in another process, whose CPU time would
// not show in this one's.
constexpr int kEntries = 100000;

// Files of the shapes a prepared download has, with some folders and links.
class BigFolder {
public:
    BigFolder() {
        base_ = make_temp_dir("bench-listing");
        const std::string dir = base_ + "/session";
        mkdir(dir.c_str(), 0755);
        fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        char name[96];
        for (int i = 0; i < kEntries; ++i) {
            // Every third name has blanks at both ends and an arrow: 3 gives " report -> 000003 ",
            // 4 gives "photo 000004.jpg".
            std::snprintf(name, sizeof name, i % 3 ? "photo %06d.jpg" : " report -> %06d ", i);
            // Multiples of 100 become folders and the remaining multiples of 50 links, 1,000 of
            // each; the other 98,000 are files.
            if (i % 100 == 0) {
                mkdirat(fd_, name, 0755);
            } else if (i % 50 == 0) {
                symlinkat("photo 000001.jpg", fd_, name);
            } else {
                int f = openat(fd_, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (f >= 0) {
                    // Sets a size from 0 to 7918 without writing any data.
                    if (ftruncate(f, i % 7919) != 0) std::perror("ftruncate");
                    close(f);
                }
            }
        }
    }
    ~BigFolder() {
        close(fd_);
        remove_tree(base_);
    }
    int fd() const { return fd_; }
    std::string path() const { return base_ + "/session"; }

private:
    std::string base_;
    int fd_ = -1;
};

BigFolder& folder() {
    // Built on the first call, which both benchmarks make ahead of their timed loop.
    static BigFolder instance;
    return instance;
}

void BM_ProxyListing(benchmark::State& state) {
    const int fd = folder().fd();
    std::size_t lines = 0, bytes = 0;
    for (auto _ : state) {
        std::size_t left_out = 0;
        // Reset each round, so that the counters show one listing and not the sum of all rounds.
        lines = bytes = 0;
        proxy::Listing::run(fd, "", proxy::Flavour::Unix,
                            [&](const std::string& line) {
                                ++lines;
                                // The extra byte stands for the line break, which the ls figure
                                // includes.
                                bytes += line.size() + 1;
                            },
                            left_out);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProxyListing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GnuLs(benchmark::State& state) {
    const std::string dir = folder().path();
    std::size_t lines = 0, bytes = 0;
    for (auto _ : state) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of ls; only the duplicate made as its standard
        // output stays open there.
        if (pipe2(out, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        char* argv[] = {const_cast<char*>("/bin/ls"), const_cast<char*>("-al"), const_cast<char*>("--full-time"),
                        const_cast<char*>("--group-directories-first"), const_cast<char*>("--quoting-style=literal"),
                        nullptr};
        char env0[] = "LC_ALL=C.UTF-8";
        char* envp[] = {env0, nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, "/bin/ls", &actions, nullptr, argv, envp);
        posix_spawn_file_actions_destroy(&actions);
        // Without this the loop below would not see the end of the output, since a write end would
        // still be open here.
        close(out[1]);
        lines = bytes = 0;
        char buf[65536];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
            bytes += static_cast<std::size_t>(n);
            // ls also prints a total line and the entries . and .., so 100,003 lines are expected
            // for 100,000 entries.
            for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
        }
        close(out[0]);
        int status = 0;
        // Comes after the reading: ls would block on a full pipe if it were waited for first.
        waitpid(pid, &status, 0);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GnuLs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
