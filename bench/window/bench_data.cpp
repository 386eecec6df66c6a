/*
 * Fills a work folder with generated test trees and runs other programs against them, timing them
 * or collecting what they report. A session is a row in one shared table. ensure_session compares
 * that row with a stamp on disk and writes the tree only when they differ. Commands go through one
 * spawn helper, then a wait that takes only a normal exit with status 0 as success. Set the count
 * of the flat session before ensuring it, because the same row drives both the generator and the
 * stamp.
 */
#include "bench_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fsys = std::filesystem;

namespace benchwin {

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;

// Incompressible content, fast enough that making 1 GiB is not the
// benchmark's slowest part (xorshift64*).
class Noise {
public:
    // The + 1 gives seed 0 a state of 1; from a state of 0 the shifts would yield zeros forever.
    explicit Noise(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // The state carries over between calls, so successive blocks of one large file differ while
    // the same seed still reproduces the same file.
    void fill(std::vector<std::uint64_t>& block) {
        for (auto& v : block) {
            state_ ^= state_ >> 12;
            state_ ^= state_ << 25;
            state_ ^= state_ >> 27;
            v = state_ * 0x2545F4914F6CDD1Dull;
        }
    }

private:
    std::uint64_t state_;
};

void write_file(const fsys::path& path, std::int64_t size, std::uint64_t seed) {
    fsys::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
    Noise noise(seed);
    // Rounded up to whole 8-byte words, at most 4 MiB: a 100-byte file gets (100 + 7) / 8 = 13
    // words, or 104 bytes, and the loop below writes just 100 of them.
    std::vector<std::uint64_t> block(static_cast<std::size_t>(std::min<std::int64_t>(size, 4 * MiB) + 7) / 8);
    for (std::int64_t left = size; left > 0;) {
        noise.fill(block);
        auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size() * 8)));
        // A short write counts as a failure too; it is not resumed.
        if (::write(fd, block.data(), piece) != static_cast<ssize_t>(piece)) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
        left -= static_cast<std::int64_t>(piece);
    }
    ::close(fd);
}

// top/dNN/fNN.dat: `folders` folders of `per_folder` files each.
void write_folders(const fsys::path& top, int folders, int per_folder, std::int64_t size, std::uint64_t seed) {
    // Each file gets its own seed, so no two are meant to share content: with 100 per folder,
    // d2/f5 uses seed + 205.
    for (int d = 0; d < folders; ++d)
        for (int f = 0; f < per_folder; ++f)
            write_file(top / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".dat"), size,
                       seed + static_cast<std::uint64_t>(d * per_folder + f));
}

void make_small(const fsys::path& at) {
    write_file(at / "readme.txt", 1 * KiB, 1);
    write_file(at / "photo 01.jpg", 2 * MiB, 2);
    write_file(at / "docs" / "a.pdf", 256 * KiB, 3);
    write_file(at / "docs" / "b.txt", 4 * KiB, 4);
}

void make_big(const fsys::path& at) { write_file(at / "big.bin", 1024 * MiB, 7); }

void make_tree(const fsys::path& at) { write_folders(at / "tree", 100, 100, 16 * KiB, 11); }

// Ten top-level folders of 100 folders of 100 files.
void make_many(const fsys::path& at) {
    // Each part uses 10,000 consecutive seeds, and the parts start 1,000,000 apart, so their
    // ranges do not overlap.
    for (int part = 0; part < 10; ++part)
        write_folders(at / ("part" + std::to_string(part)), 100, 100, 1 * KiB,
                      1000000ull * static_cast<std::uint64_t>(part + 1));
}

// flat/fN.dat: every file of 100 bytes in one folder.
void make_flat(const fsys::path& at, std::int64_t files) {
    for (std::int64_t f = 0; f < files; ++f)
        write_file(at / "flat" / ("f" + std::to_string(f) + ".dat"), 100, 5000000ull + static_cast<std::uint64_t>(f));
}

void make(const Session& s, const fsys::path& at) {
    if (s.name == "small") make_small(at);
    else if (s.name == "big") make_big(at);
    else if (s.name == "tree") make_tree(at);
    else if (s.name == "many") make_many(at);
    else if (s.name == "flat") make_flat(at, s.files);
    else throw std::runtime_error("unknown session " + s.name);
}

// Returns the child's pid, or -1 when it could not be started; the caller must reap it. Input
// comes from /dev/null, and unless quiet the child shares this process's stdout and stderr.
pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error number
    // instead of setting errno.
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child ended by a signal has no exit code and counts as failed.
bool exited_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

namespace {

// The counts and sizes here are what the stamps are checked against; nothing measures the files on
// disk. Change a row together with its make_ function, or an old tree will still pass as current.
std::vector<Session>& all_sessions() {
    static std::vector<Session> all = {
        {"small", 4, 1 * KiB + 2 * MiB + 256 * KiB + 4 * KiB, "4 files, 2.3 MiB"},
        {"big", 1, 1024 * MiB, "1 file of 1 GiB"},
        {"tree", 10000, 10000 * 16 * KiB, "10,000 files of 16 KiB in 100 folders"},
        {"many", 100000, 100000 * KiB, "100,000 files of 1 KiB in 10 x 100 folders"},
        {"flat", 0, 0, ""},
    };
    return all;
}

}  // namespace

const std::vector<Session>& sessions() { return all_sessions(); }

// New numbers no longer match an earlier stamp, so the next ensure_session rebuilds the folder.
// The 100 must equal the file size in make_flat: 5,000 files give 500,000 bytes.
void set_flat_files(std::int64_t files) {
    for (Session& s : all_sessions())
        if (s.name == "flat") {
            s.files = files;
            s.bytes = files * 100;
            s.description = std::to_string(files) + " files of 100 bytes in one folder";
        }
}

const Session& session(const std::string& name) {
    for (const auto& s : sessions())
        if (s.name == name) return s;
    throw std::runtime_error("unknown session " + name);
}

bool ensure_session(const std::string& root, const Session& s) {
    const fsys::path dir = fsys::path(root) / "sessions" / s.name;
    const fsys::path stamp = fsys::path(root) / "stamps" / s.name;
    // A missing stamp leaves both at -1, which matches no row, not even flat while it is still 0
    // and 0.
    std::int64_t files = -1, bytes = -1;
    std::ifstream(stamp) >> files >> bytes;
    if (files == s.files && bytes == s.bytes && fsys::is_directory(dir)) return true;
    std::fprintf(stderr, "making session %s (%s) ...\n", s.name.c_str(), s.description.c_str());
    try {
        fsys::remove_all(dir);
        fsys::path fresh = dir;
        // Appends to the name itself, giving a sibling such as "big.new", so the finished tree
        // moves into place with one rename.
        fresh += ".new";
        fsys::remove_all(fresh);
        make(s, fresh);
        fsys::rename(fresh, dir);
        fsys::create_directories(stamp.parent_path());
        // Written last: a run that breaks off earlier leaves either no folder or a stamp that
        // still describes the old numbers.
        std::ofstream(stamp) << s.files << " " << s.bytes << "\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
    ::sync();
    return true;
}

double time_command(const std::vector<std::string>& argv) {
    const std::int64_t t0 = now_ns();
    pid_t pid = spawn(argv, true);
    if (pid < 0) return -1;
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const std::int64_t t1 = now_ns();
    return exited_zero(status) ? static_cast<double>(t1 - t0) / 1e9 : -1;
}

bool same_tree(const std::string& original, const std::string& copy) {
    // diff exits with 0 only when it finds no difference, so a missing folder also gives false.
    // Its output stays visible to show what differs.
    pid_t pid = spawn({"/usr/bin/diff", "-r", "-q", original, copy}, false);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return exited_zero(status);
}

void clear_and_sync(const std::string& path) {
    std::error_code ignored;
    fsys::remove_all(path, ignored);
    ::sync();
}

// "spawned" comes from the parent's own clock reading, other keys from the result file. An absent
// key gives -1; text that is not a number throws.
std::int64_t ChildResult::ns(const std::string& key) const {
    if (key == "spawned") return spawned_ns;
    auto it = values.find(key);
    if (it == values.end()) return -1;
    return std::stoll(it->second);
}

double ChildResult::number(const std::string& key) const {
    auto it = values.find(key);
    return it == values.end() ? -1 : std::stod(it->second);
}

// Marks at 2,000,000 and 5,500,000 ns give 3.5 ms. The result is also negative when `to` came
// before `from`.
double ChildResult::ms_between(const std::string& from, const std::string& to) const {
    const std::int64_t a = ns(from);
    const std::int64_t b = ns(to);
    if (a < 0 || b < 0) return -1;
    return static_cast<double>(b - a) / 1e6;
}

ChildResult run_child(const std::string& self, const std::vector<std::string>& args, const std::string& result_file,
                      std::chrono::seconds timeout) {
    ChildResult result;
    // Without this, a child that dies before writing could be credited with the previous run's
    // results.
    std::remove(result_file.c_str());
    std::vector<std::string> argv{self};
    argv.insert(argv.end(), args.begin(), args.end());
    // Read before the spawn, so intervals from "spawned" include the cost of starting the process.
    result.spawned_ns = now_ns();
    pid_t pid = spawn(argv, false);
    if (pid < 0) {
        result.failure = "cannot start " + self;
        return result;
    }
    const std::int64_t deadline = result.spawned_ns + static_cast<std::int64_t>(timeout.count()) * 1000000000;
    int status = 0;
    for (;;) {
        // Polls every 20 ms, since a blocking wait could not honour the deadline.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            result.failure = "lost the child";
            return result;
        }
        if (now_ns() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so no zombie remains; its result file is not read.
            waitpid(pid, &status, 0);
            result.failure = "timed out";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(result_file);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain more of them: "a=b=c" stores "b=c" under
        // "a". A repeated key keeps its last value.
        auto eq = line.find('=');
        if (eq != std::string::npos) result.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The child's own explanation takes precedence over its exit status, and an empty result is
    // reported only after a clean exit.
    auto failure = result.values.find("failure");
    if (failure != result.values.end()) result.failure = failure->second;
    else if (!exited_zero(status)) result.failure = "child exit status " + std::to_string(status);
    else if (result.values.empty()) result.failure = "no result";
    result.ok = result.failure.empty();
    return result;
}

}  // namespace benchwin
