/*
 * Runs a private sshd as a child of the test and clears away the processes it forks. The
 * constructor makes the keys, then tries ports until start_on sees the server accept a connection;
 * if a step fails, running() stays false instead of an exception being raised. Stopping and
 * killing connections both list the descendants from /proc first, since a process whose parent has
 * died is no longer found below the listener. The test is made a child subreaper, so such orphans
 * become its children and can be waited for here.
 */
#include "support_sshd.h"

#include "support_proxy_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace proxytest {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kKeygen = "/usr/bin/ssh-keygen";

// Binding to port 0 lets the kernel pick a free one, which getsockname reads back. The socket is
// closed again so that sshd can bind the port; another process may take it in between, which is
// why the constructor tries several times. Returns 0 on failure.
std::uint16_t free_loopback_port() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool accepts(std::uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // A completed TCP connect is enough to show that the server listens; no SSH data is exchanged.
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// Parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Skips entries that aren't processes: "self" parses as 0, and a name with trailing
        // letters leaves *end set.
        if (pid <= 0 || *end) continue;
        std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
        // "pid (comm) state ppid ...": comm may hold anything but ends at the last ')'.
        auto close_paren = stat.rfind(')');
        if (close_paren == std::string::npos) continue;
        // For "42 (a) b) S 7" the text after the last ')' is " S 7", so the state is S and the
        // parent 7.
        std::istringstream rest(stat.substr(close_paren + 1));
        std::string state;
        long ppid = 0;
        // A zombie has nothing left to kill, so it is left out.
        if (rest >> state >> ppid && state != "Z") out[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
    }
    closedir(d);
    return out;
}

// Server processes that outlived their parent came to us (the subreaper) and
// are reaped here; nothing else of ours is touched.
void reap_orphans() {
    DIR* d = opendir("/proc");
    if (!d) return;
    const pid_t self = getpid();
    while (dirent* e = readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        const std::string stat = read_file(std::string("/proc/") + e->d_name + "/stat");
        const auto open_paren = stat.find('('), close_paren = stat.rfind(')');
        if (open_paren == std::string::npos || close_paren == std::string::npos) continue;
        std::istringstream rest(stat.substr(close_paren + 1));
        std::string state;
        long ppid = 0;
        // Matching the name and the parent leaves differently named children to whoever forked
        // them. Waiting on a zombie returns at once, while a live child, such as the listener
        // during kill_connections, is only probed with WNOHANG.
        if (stat.substr(open_paren + 1, close_paren - open_paren - 1) == "sshd" && rest >> state >> ppid &&
            ppid == self)
            waitpid(static_cast<pid_t>(pid), nullptr, state == "Z" ? 0 : WNOHANG);
    }
    closedir(d);
}

// Breadth-first over one snapshot: `out` grows while it is walked, so it is indexed rather than
// iterated. With 11 below 10 and 12 below 11, root 10 gives {10, 11, 12}, and dropping the root
// leaves {11, 12}.
std::vector<pid_t> descendants(pid_t root) {
    auto all = parents();
    std::vector<pid_t> out{root};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& [pid, ppid] : all)
            if (ppid == out[i]) out.push_back(pid);
    out.erase(out.begin());
    return out;
}

}  // namespace

int Sshd::run(const std::vector<std::string>& argv, std::string* output) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so stdout survives execv while the original pipe
        // ends close.
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit keeps the forked copy from running the test's exit handlers or flushing its
        // buffered output a second time.
        _exit(127);
    }
    // The parent's write end must be closed first, or the read loop would never see the end of the
    // output.
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    if (pid < 0) return -1;
    int status = 0;
    // Waiting comes after the reading, because a child with more output than the pipe holds would
    // otherwise block and never exit. A signal that interrupts the wait just repeats it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Sshd::Sshd(const std::string& extra_config) {
    dir_ = make_temp_dir("sshd");
    if (const passwd* pw = getpwuid(getuid())) user_ = pw->pw_name;
    if (dir_.empty() || user_.empty()) return;
    for (const char* key : {"host_ed25519", "client_key", "stranger_key"})
        if (run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-C", key, "-f", dir_ + "/" + key}) != 0) return;
    // Only client_key is authorized; stranger_key is left out so that it serves as the refused
    // identity.
    write_file(dir_ + "/authorized_keys", read_file(identity() + ".pub"));
    // Processes of a killed connection whose parent is gone come to us to be
    // reaped, instead of staying behind as zombies of init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Privilege separation needs its empty folder when the server runs as root.
    if (geteuid() == 0) mkdir("/run/sshd", 0755);
    // running() needs both pid_ and port_, and port_ is set only after start_on succeeded, so the
    // loop ends at the first working server.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
        std::uint16_t port = free_loopback_port();
        if (port && start_on(port, extra_config)) port_ = port;
    }
}

Sshd::~Sshd() {
    // The server goes first, since it still uses the keys, configuration and log in the folder.
    stop();
    remove_tree(dir_);
}

// On success pid_ holds the listener; on failure it is -1, so the constructor can try another
// port.
bool Sshd::start_on(std::uint16_t port, const std::string& extra_config) {
    const std::string config = dir_ + "/sshd_config";
    std::ostringstream c;
    c << "Port " << port << "\n"
      << "ListenAddress 127.0.0.1\n"
      << "HostKey " << host_key() << "\n"
      << "PidFile " << dir_ << "/sshd.pid\n"
      << "AuthorizedKeysFile " << dir_ << "/authorized_keys\n"
      << "StrictModes no\n"
      << "UsePAM no\n"
      << "PubkeyAuthentication yes\n"
      << "PasswordAuthentication no\n"
      << "KbdInteractiveAuthentication no\n"
      << "PermitRootLogin prohibit-password\n"
      << "AllowUsers " << user_ << "\n"
      << "X11Forwarding no\n"
      << "AllowTcpForwarding no\n"
      << "PrintMotd no\n"
      << "UseDNS no\n"
      << "MaxStartups 100\n"
      << "MaxSessions 100\n"
      << "LogLevel INFO\n";
    // A test may name a server of its own for the sftp subsystem.
    if (extra_config.find("Subsystem sftp") == std::string::npos) c << "Subsystem sftp internal-sftp\n";
    // sshd keeps the first value it reads for most keywords, so these lines add settings rather
    // than override the ones above.
    c << extra_config << "\n";
    write_file(config, c.str());
    const std::string log = dir_ + "/sshd.log";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        // Appending keeps the messages of earlier start attempts in the same log.
        int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err, 2);
        // Its own process group, so that a signal meant for the test never reaches it.
        setpgid(0, 0);
        // -D keeps sshd in the foreground, so the pid from fork stays the listener's, and -e sends
        // its log to stderr, which now is sshd.log. sshd insists on being started by an absolute
        // path.
        execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return false;
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it gave up, e.g. the port was taken
            // The process is already reaped, so its number may be reused and must not be signalled
            // by a later stop().
            pid_ = -1;
            return false;
        }
        if (accepts(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return false;
}

void Sshd::stop() {
    if (pid_ <= 0) return;
    // Taken before any signal is sent, as the parent links are lost once the parents die.
    const std::vector<pid_t> below = descendants(pid_);
    for (pid_t p : below) kill(p, SIGKILL);
    kill(pid_, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means the listener is still running; it gets five seconds to obey SIGTERM before
    // SIGKILL.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    // What the listener did not reap is ours now.
    for (pid_t p : below)
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t r = waitpid(p, nullptr, WNOHANG);
            // An error from waitpid means p isn't our child. If it still exists, it may yet be
            // handed to us, so the loop goes on; once kill finds no such process, it is gone. All
            // of them share the deadline set above.
            if (r == p || (r < 0 && kill(p, 0) != 0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    reap_orphans();
}

std::vector<pid_t> Sshd::connection_pids() const {
    std::vector<pid_t> out;
    if (pid_ <= 0) return out;
    // Direct children only, in the map's order of rising pid.
    for (const auto& [pid, ppid] : parents())
        if (ppid == pid_) out.push_back(pid);
    return out;
}

void Sshd::kill_connections() const {
    if (pid_ <= 0) return;
    std::vector<pid_t> below = descendants(pid_);
    for (pid_t p : below) kill(p, SIGKILL);
    // The listener reaps its own children; their orphans come to us.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Signal 0 also succeeds for a zombie, so the loop ends only when p was reaped, by the
    // listener or here, or the five seconds shared by all are up. The listener itself keeps
    // running and accepts new connections.
    for (pid_t p : below)
        while (kill(p, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            if (waitpid(p, nullptr, WNOHANG) == p) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    reap_orphans();
}

std::string Sshd::host_fingerprint() const {
    std::string out;
    if (run({kKeygen, "-l", "-E", "sha256", "-f", host_key() + ".pub"}, &out) != 0) return {};
    std::istringstream fields(out);
    std::string bits, print;
    // ssh-keygen prints "256 SHA256:... comment (ED25519)", so the fingerprint is the second
    // field.
    fields >> bits >> print;
    return print;
}

std::string Sshd::log() const { return read_file(dir_ + "/sshd.log"); }

// The old pair is removed first because ssh-keygen asks before overwriting a file, and run() gives
// it /dev/null as input.
bool Sshd::replace_host_key() {
    // Each connection is served by a fresh server process that reads its key again.
    std::filesystem::remove(host_key());
    std::filesystem::remove(host_key() + ".pub");
    return run({kKeygen, "-q", "-t", "ed25519", "-N", "", "-C", "host_ed25519", "-f", host_key()}) == 0;
}

}  // namespace proxytest
