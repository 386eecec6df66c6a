#include "platform/process.h"

#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

void fail(int err)
{
    set_last_error(static_cast<std::uint32_t>(err));
}

// The detached children not reaped yet, so that kill_detached never signals
// a pid the system has handed to another process meanwhile.
struct Detached {
    std::mutex lock;
    std::condition_variable reaped;
    std::set<pid_t> running;
};

Detached& detached()
{
    static Detached* table = new Detached;  // reaper threads may outlive exit()
    return *table;
}

// Waits for this one pid only, so other code may still wait for its own
// children (a SIGCHLD handler reaping everything would steal their status).
void reap_in_background(pid_t pid, bool tracked = false)
{
    try {
        std::thread([pid, tracked] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (!tracked)
                return;
            Detached& table = detached();
            {
                std::lock_guard<std::mutex> guard(table.lock);
                table.running.erase(pid);
            }
            table.reaped.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until we exit, which
        // is better than blocking the caller on it.
    }
}

// Owns posix_spawn's two attribute records for one start.
class SpawnSetup {
public:
    SpawnSetup()
    {
        ok_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (ok_ && posix_spawnattr_init(&attr_) != 0) {
            posix_spawn_file_actions_destroy(&actions_);
            ok_ = false;
        }
        if (!ok_)
            return;
        // The child starts with no blocked signals and default dispositions,
        // whatever this thread or process has set up for itself.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        if (ok_) {
            posix_spawnattr_destroy(&attr_);
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

    // Returns the pid or -1 with errno-style code in `err`.
    pid_t spawn(const std::string& path, const std::vector<std::string>& args, int& err)
    {
        // Descriptors some library opened without O_CLOEXEC must not reach
        // the child either.
        if ((err = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) != 0)
            return -1;
        std::vector<char*> argv;
        argv.reserve(args.size() + 2);
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        err = posix_spawn(&pid, path.c_str(), &actions_, &attr_, argv.data(), environ);
        return err == 0 ? pid : -1;
    }

private:
    bool ok_ = false;
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

class Fd {
public:
    explicit Fd(int fd = -1) noexcept : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }
    void reset() noexcept
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

int remaining_ms(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Reads until end of file or the deadline; false on time-out or error.
bool read_all(int fd, Clock::time_point deadline, std::string& out)
{
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        if (ready == 0) {
            fail(ETIMEDOUT);
            return false;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            fail(errno);
            return false;
        }
        if (n == 0)
            return true;
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

// Waits for `pid` until the deadline; false (ETIMEDOUT) when it still runs.
// A pidfd turns readable when the child ends, so nothing polls.
bool wait_until(pid_t pid, Clock::time_point deadline, int& status)
{
    Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR) {
            fail(errno);
            return false;
        }
        if (Clock::now() >= deadline) {
            fail(ETIMEDOUT);
            return false;
        }
        if (process.get() < 0) {
            // No pidfd (an old kernel): the output has already ended, so
            // the exit is normally imminent.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        pollfd p{process.get(), POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(deadline) + 1) < 0 && errno != EINTR) {
            fail(errno);
            return false;
        }
    }
}

}  // namespace

pid_t spawn_detached(const std::string& path, const std::vector<std::string>& args)
{
    SpawnSetup setup;
    if (!setup.ok()) {
        fail(ENOMEM);
        return -1;
    }
    int err = posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
    if (err == 0)
        err = posix_spawn_file_actions_addopen(setup.actions(), 1, "/dev/null", O_WRONLY, 0);
    if (err == 0)
        err = posix_spawn_file_actions_adddup2(setup.actions(), 1, 2);
    if (err != 0) {
        fail(err);
        return -1;
    }
    const pid_t pid = setup.spawn(path, args, err);
    if (pid < 0) {
        fail(err);
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(detached().lock);
        detached().running.insert(pid);
    }
    reap_in_background(pid, true);
    return pid;
}

bool kill_detached(pid_t pid)
{
    std::lock_guard<std::mutex> guard(detached().lock);
    if (detached().running.count(pid) == 0)
        return false;
    return ::kill(pid, SIGKILL) == 0;
}

bool detached_reaped(pid_t pid)
{
    std::lock_guard<std::mutex> guard(detached().lock);
    return detached().running.count(pid) == 0;
}

bool wait_detached_reaped(pid_t pid, std::chrono::steady_clock::time_point deadline)
{
    Detached& table = detached();
    std::unique_lock<std::mutex> guard(table.lock);
    return table.reaped.wait_until(guard, deadline, [&] { return table.running.count(pid) == 0; });
}

std::optional<std::string> run_and_capture(const std::string& path,
                                           const std::vector<std::string>& args,
                                           std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail(errno);
        return std::nullopt;
    }
    Fd read_end(ends[0]), write_end(ends[1]);

    pid_t pid = -1;
    {
        SpawnSetup setup;
        if (!setup.ok()) {
            fail(ENOMEM);
            return std::nullopt;
        }
        // dup2 clears close-on-exec on the copies; the originals close at exec.
        int err = posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
        if (err == 0)
            err = posix_spawn_file_actions_adddup2(setup.actions(), write_end.get(), 1);
        if (err == 0)
            err = posix_spawn_file_actions_adddup2(setup.actions(), write_end.get(), 2);
        if (err != 0) {
            fail(err);
            return std::nullopt;
        }
        pid = setup.spawn(path, args, err);
        if (pid < 0) {
            fail(err);
            return std::nullopt;
        }
    }
    write_end.reset();

    std::string output;
    int status = 0;
    if (!read_all(read_end.get(), deadline, output) || !wait_until(pid, deadline, status)) {
        // A child that overran is left running (it gets EPIPE once we close
        // our end) and reaped whenever it ends.
        const std::uint32_t err = last_error();
        reap_in_background(pid);
        set_last_error(err);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(ECHILD);
        return std::nullopt;
    }
    return output;
}

}  // namespace platform
