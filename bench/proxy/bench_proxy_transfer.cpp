// The proxy's transfer from a folder server beside cp -r, tar | tar and
// rsync -a on the same data, interleaved run by run, driven through the codec
// by a client that only counts the events (the test folder's peer). Every
// copy is compared with the source (diff -r) before its time counts.
//
//   bench_proxy_transfer [--only big,tree,many,flat] [--tools cp,tar,rsync|none] [--runs N] [--flat FILES]
//                        [--work DIR] [--strace] [--clean]
//
// big:  one 1 GiB file;            tree: 10,000 files of 16 KiB in 100 folders;
// many: 100,000 files of 1 KiB in 100 folders;
// flat: FILES files of 100 bytes in one folder (default 100,000; the memory
//       goal is for 1,000,000: --flat 1000000).
// Printed per scenario: the median time of each tool (a tool that fails is
// said and left out), the proxy's ratio to each, its CPU time (per file), its peak resident memory and, with --strace,
// its system calls per file (one extra proxy run under strace -c -f).
// VTDL_INSTALL_DIR, when set, names the folder of the proxy to run. The
// data is made once in the work folder (default $TMPDIR or /tmp,
// "vtdl-bench-proxy") and kept for the next run unless --clean is given.
#include "support_proxy_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace proxytest;
namespace fsys = std::filesystem;

extern char** environ;

namespace {

constexpr const char* kSession = "bench-session";

struct Options {
    std::string work;
    std::set<std::string> only;
    std::set<std::string> tools{"cp", "tar", "rsync"};
    int runs = 3;
    long flat = 100000;
    bool strace = false;
    bool clean = false;
};

struct Scenario {
    std::string name;
    long files;
    std::uint64_t bytes;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs argv (a shell line when it starts with "sh"), output to /dev/null;
// the exit status.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void clear_and_sync(const std::string& path) {
    std::error_code ignored;
    fsys::remove_all(path, ignored);
    sync();
}

// The proxy's /proc figures.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peak_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024 / 1e6;
    return -1;
}

void write_pattern(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = gen();
        std::memcpy(data.data() + i, &v, std::min<std::size_t>(8, size - i));
    }
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Makes the scenario's source folder below the session unless a complete
// one is there (a marker file written last).
bool prepare(const std::string& session, const Scenario& s) {
    const std::string dir = session + "/" + s.name;
    const std::string marker = session + "/." + s.name + ".ready";
    if (fsys::exists(marker)) return true;
    clear_and_sync(dir);
    fsys::create_directories(dir);
    std::fprintf(stderr, "making %s (%ld files) ...\n", s.name.c_str(), s.files);
    if (s.name == "big") {
        std::ofstream out(dir + "/big.bin", std::ios::binary);
        std::mt19937_64 gen(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 1024; ++i) {
            for (auto& v : block) v = gen();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    } else if (s.name == "flat") {
        for (long f = 0; f < s.files; ++f) write_pattern(dir + "/f" + std::to_string(f), 100, static_cast<unsigned>(f));
    } else {
        const long per = s.files / 100;
        const std::size_t size = s.bytes / static_cast<std::uint64_t>(s.files);
        for (int d = 0; d < 100; ++d) {
            const std::string sub = dir + "/d" + std::to_string(d);
            fsys::create_directories(sub);
            for (long f = 0; f < per; ++f)
                write_pattern(sub + "/f" + std::to_string(f) + ".dat", size, static_cast<unsigned>(d * per + f));
        }
    }
    std::ofstream(marker) << "ready\n";
    sync();
    return true;
}

// strace -c -f attached to the proxy: the summary's total number of calls.
class Strace {
public:
    Strace(pid_t pid, const std::string& out) : out_(out) {
        const std::string p = std::to_string(pid);
        std::vector<std::string> argv{"strace", "-c", "-f", "-o", out, "-p", p};
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(s.data());
        a.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "strace", &actions, nullptr, a.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // attached to every thread
    }
    // Detaches; the calls counted, and the top lines of the summary.
    long finish(std::string& top) {
        if (pid_ < 0) return -1;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        std::ifstream in(out_);
        long total = -1;
        int shown = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("total") != std::string::npos) {
                std::istringstream f(line);
                std::string pct, secs, usecs, calls;
                f >> pct >> secs >> usecs >> calls;
                total = std::atol(calls.c_str());
            } else if (shown < 10 && line.find('.') != std::string::npos && line.find("---") == std::string::npos) {
                top += "      " + line + "\n";
                ++shown;
            }
        }
        return total;
    }

private:
    std::string out_;
    pid_t pid_ = -1;
};

struct ProxyRun {
    bool ok = false;
    std::string why;  // when not ok
    double seconds = 0, cpu = 0, peak = 0;
    long calls = -1;
    std::string top;
};

ProxyRun run_proxy(const std::string& root, const std::string& log, const std::string& dest, const Scenario& s,
                   bool traced, const std::string& trace_file) {
    ProxyRun r;
    ProxyPeer peer(root);
    peer.count_only(true);
    const std::uint16_t term = peer.open_session(log, kSession);
    const std::uint16_t op = term ? peer.create_transfer(term, dest, {"/session/" + s.name}) : 0;
    if (!op) return r;
    std::unique_ptr<Strace> strace;
    if (traced) strace = std::make_unique<Strace>(peer.pid(), trace_file);
    const double cpu0 = cpu_seconds(peer.pid());
    const auto t0 = std::chrono::steady_clock::now();
    const bool ran = peer.run(term, op, 3600 * 1000);
    const auto [exit_code, reason] = peer.result(term, op);
    r.ok = ran && exit_code == 0 && reason == 0;
    if (!r.ok)
        r.why = ran ? "ended with reason " + std::to_string(reason) : "did not end (or the proxy went away)";
    r.seconds = seconds_since(t0);
    r.cpu = cpu_seconds(peer.pid()) - cpu0;
    r.peak = peak_mb(peer.pid());
    if (strace) r.calls = strace->finish(r.top);
    peer.end();
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

bool bench(const Options& o, const Scenario& s) {
    const std::string root = o.work + "/root";
    const std::string session = root + "/sessions/" + kSession;
    const std::string dest = o.work + "/dest";
    const std::string source = session + "/" + s.name;
    fsys::create_directories(o.work + "/log");
    if (!prepare(session, s)) return false;
    // The references, as a user would copy the folder into an empty one.
    std::map<std::string, std::vector<std::string>> tools = {
        {"cp -r", {"cp", "-r", source, dest + "/"}},
        {"tar | tar", {"sh", "-c", "tar -C \"$0\" -cf - \"$1\" | tar -C \"$2\" -xf -", session, s.name, dest}},
        {"rsync -a", {"rsync", "-a", source, dest + "/"}},
    };
    for (auto it = tools.begin(); it != tools.end();)
        it = o.tools.count(it->first.substr(0, it->first.find(' '))) ? std::next(it) : tools.erase(it);
    std::map<std::string, std::vector<double>> times;
    std::set<std::string> failed_tools;
    std::vector<double> cpu;
    double peak = 0;
    bool ok = true;
    for (int run_no = 0; run_no < o.runs && ok; ++run_no) {
        // Each run in a turned order, so that no tool always follows another.
        std::vector<std::string> order{"proxy"};
        for (const auto& [tool, argv] : tools)
            if (!failed_tools.count(tool)) order.push_back(tool);
        std::rotate(order.begin(), order.begin() + run_no % order.size(), order.end());
        for (const auto& tool : order) {
            clear_and_sync(dest);
            fsys::create_directories(dest);
            double seconds = -1;
            if (tool == "proxy") {
                ProxyRun r = run_proxy(root, o.work + "/log/proxy.log", dest, s, false, "");
                if (r.ok) {
                    seconds = r.seconds;
                    cpu.push_back(r.cpu);
                    peak = std::max(peak, r.peak);
                } else {
                    std::fprintf(stderr, "  %s: the proxy's transfer %s\n", s.name.c_str(), r.why.c_str());
                }
            } else {
                const auto t0 = std::chrono::steady_clock::now();
                if (run(tools.at(tool)) == 0) seconds = seconds_since(t0);
            }
            if (seconds < 0 || run({"diff", "-rq", source, dest + "/" + s.name}) != 0) {
                std::fprintf(stderr, "  %s: %s failed or its copy differs from the source\n", s.name.c_str(), tool.c_str());
                if (tool == "proxy") {
                    ok = false;
                    break;
                }
                failed_tools.insert(tool);
                continue;
            }
            times[tool].push_back(seconds);
        }
    }
    clear_and_sync(dest);
    if (!ok) return false;
    const double proxy = median(times["proxy"]);
    std::printf("%s: %ld files, %.1f MiB, %d runs (medians)\n", s.name.c_str(), s.files,
                static_cast<double>(s.bytes) / (1 << 20), o.runs);
    std::printf("  proxy       %8.3f s\n", proxy);
    for (const auto& [tool, argv] : tools) {
        if (times[tool].empty()) {
            std::printf("  %-10s  failed\n", tool.c_str());
            continue;
        }
        const double t = median(times[tool]);
        std::printf("  %-10s  %8.3f s   proxy / %s = %.2fx\n", tool.c_str(), t, tool.c_str(), proxy / t);
    }
    const double c = median(cpu);
    std::printf("  proxy CPU   %8.3f s   %s us per file\n", c, fixed(c / static_cast<double>(s.files) * 1e6, 1).c_str());
    std::printf("  proxy peak resident memory %.1f MB\n", peak);
    if (o.strace) {
        clear_and_sync(dest);
        fsys::create_directories(dest);
        ProxyRun r = run_proxy(root, o.work + "/log/proxy.log", dest, s, true, o.work + "/strace.txt");
        clear_and_sync(dest);
        if (r.ok && r.calls > 0)
            std::printf("  proxy system calls under strace: %ld, %s per file\n%s", r.calls,
                        fixed(static_cast<double>(r.calls) / static_cast<double>(s.files), 2).c_str(), r.top.c_str());
    }
    std::fflush(stdout);
    return true;
}

std::set<std::string> split(const std::string& list) {
    std::set<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.insert(item);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const char* tmp = std::getenv("TMPDIR");
    o.work = std::string(tmp && *tmp ? tmp : "/tmp") + "/vtdl-bench-proxy";
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (k == "--only") o.only = split(next());
        else if (k == "--tools") o.tools = split(next());
        else if (k == "--runs") o.runs = std::max(1, std::atoi(next().c_str()));
        else if (k == "--flat") o.flat = std::max(1L, std::atol(next().c_str()));
        else if (k == "--work") o.work = next();
        else if (k == "--strace") o.strace = true;
        else if (k == "--clean") o.clean = true;
        else {
            std::fprintf(stderr, "usage: bench_proxy_transfer [--only big,tree,many,flat] [--tools cp,tar,rsync|none] "
                                 "[--runs N] [--flat FILES] [--work DIR] [--strace] [--clean]\n");
            return 2;
        }
    }
    fsys::create_directories(o.work);
    o.work = fsys::canonical(o.work).string();
    // The proxy of this build unless another one is named.
    setenv("VTDL_INSTALL_DIR", VTDL_BENCH_STAGING_DIR, 0);
    const std::vector<Scenario> scenarios = {
        {"big", 1, 1ull << 30},
        {"tree", 10000, 10000ull * 16384},
        {"many", 100000, 100000ull * 1024},
        {"flat", o.flat, static_cast<std::uint64_t>(o.flat) * 100},
    };
    bool ok = true;
    for (const auto& s : scenarios) {
        if (!o.only.empty() && !o.only.count(s.name)) continue;
        if (s.name == "flat") {
            // The count is part of the data: another count makes it afresh.
            const std::string marker = o.work + "/root/sessions/" + kSession + "/.flat.ready";
            std::ifstream in(o.work + "/root/flat-count");
            long made = 0;
            in >> made;
            if (made != s.files) fsys::remove(marker);
            fsys::create_directories(o.work + "/root");
            std::ofstream(o.work + "/root/flat-count") << s.files << "\n";
        }
        ok = bench(o, s) && ok;
    }
    if (o.clean) clear_and_sync(o.work);
    return ok ? 0 : 1;
}
