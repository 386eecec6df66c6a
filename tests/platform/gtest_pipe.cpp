/*
 * Exercises the local socket between a proxy and its client: a listener creates a socket file
 * named after a pid, a client connects by that pid, and accept_client() yields the server's
 * stream. The tests play both sides, mostly within one process, so getpid() serves as the proxy's
 * pid. The socket path follows XDG_RUNTIME_DIR, which has to be set before a listener or client is
 * made. Failed calls give a null pointer, -1 or an empty string, with the cause in
 * platform::last_error(). A second group checks which folders count as private enough to hold the
 * socket.
 */
#include "platform/pipe.h"
#include "platform/platform.h"
#include "platform/process.h"

#include "support_temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <fcntl.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Above the kernel's pid_max, so no process can have it, yet unique per test
// process.
pid_t pid_of_nobody()
{
    // 1 << 22 is 4194304, the upper limit of pid_max on 64-bit Linux; process 1234 gets 4195538.
    return getpid() + (1 << 22);
}

// The errno constants are signed and last_error() is compared as unsigned, so this avoids
// mixed-sign comparisons.
std::uint32_t err(int e)
{
    return static_cast<std::uint32_t>(e);
}

// Runs every test in a private runtime folder of its own.
class PipeTest : public ::testing::Test {
protected:
    // Has to happen before any listener exists, because pipe_path() takes its folder from this
    // variable.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    // GoogleTest builds a new fixture for each test, so a socket left by one test cannot be met by
    // the next, although both use the same pid.
    TempDir runtime_;
};

bool write_all(platform::PipeStream& s, const std::vector<unsigned char>& data)
{
    // A single write may take only part of the data, so the loop goes on from what was accepted.
    // Empty data succeeds without a write.
    for (std::size_t done = 0; done < data.size();) {
        const long n = s.write_some(data.data() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads in odd small pieces, so buffered reads are served across refills.
std::vector<unsigned char> read_n(platform::PipeStream& s, std::size_t total, std::size_t piece)
{
    std::vector<unsigned char> got;
    std::vector<unsigned char> chunk(piece);
    while (got.size() < total) {
        // The last request is cut to what is missing, so bytes beyond total stay in the stream:
        // with total 17 and piece 7, full reads ask for 7, 7 and 3.
        const long n = s.read_some(chunk.data(), std::min(piece, total - got.size()));
        // On end of stream or an error the short result is returned, and the caller's comparison
        // then fails.
        if (n <= 0)
            break;
        got.insert(got.end(), chunk.begin(), chunk.begin() + n);
    }
    return got;
}

// The values repeat only every 251 bytes, so lost or swapped blocks show up in a comparison. Seed
// 1 begins 1, 132, 12, the last being 263 - 251. Different seeds keep the two directions apart.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> v(size);
    for (std::size_t i = 0; i < size; ++i)
        v[i] = static_cast<unsigned char>((i * 131 + seed) % 251);
    return v;
}

// The server is set only when the listener and the client both exist, so tests need to check the
// server alone.
struct Pair {
    std::unique_ptr<platform::PipeListener> listener;
    std::unique_ptr<platform::PipeStream> client, server;
};

Pair connected_pair()
{
    Pair p;
    p.listener = platform::PipeListener::create();
    if (!p.listener)
        return p;
    // Connecting before accepting works on one thread, since the kernel queues the connection
    // until accept_client() picks it up.
    p.client = platform::connect_pipe(getpid(), 5s);
    if (p.client)
        p.server = p.listener->accept_client(5s);
    return p;
}

TEST_F(PipeTest, SocketLivesInTheRuntimeFolderWithMode0600)
{
    // The path depends only on the folder and the pid; no such process or socket has to exist.
    EXPECT_EQ(platform::pipe_path(4242), runtime_.path() + "/zrp_terminal_proxy.4242");
    auto listener = platform::PipeListener::create();
    ASSERT_TRUE(listener) << platform::last_error();
    EXPECT_EQ(listener->path(), platform::pipe_path(getpid()));
    struct stat st{};
    ASSERT_EQ(stat(listener->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Destroying the listener also removes its socket file.
    listener.reset();
    EXPECT_NE(access(platform::pipe_path(getpid()).c_str(), F_OK), 0);
}

TEST_F(PipeTest, BytesFlowBothWays)
{
    for (const bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
        // Each round can use the same path again because the listener of the previous round is
        // destroyed at the end of the loop body.
        auto listener = platform::PipeListener::create();
        ASSERT_TRUE(listener);
        auto client_fd_holder = platform::connect_pipe(getpid(), 5s);
        ASSERT_TRUE(client_fd_holder) << platform::last_error();
        // Re-wrap the client's descriptor to choose its read mode.
        platform::PipeStream client(dup(client_fd_holder->fd()), buffered);
        // Closes only the first descriptor; the duplicate keeps the connection open. Nothing has
        // been read yet, so no bytes are lost in the discarded stream's buffer.
        client_fd_holder.reset();
        auto server = listener->accept_client(5s);
        ASSERT_TRUE(server);

        // More than the read buffer and the socket buffers, so both sides
        // have to interleave.
        const auto to_server = pattern(3 * platform::PipeStream::buffer_size + 17, 1);
        const auto to_client = pattern(2 * platform::PipeStream::buffer_size + 5, 2);
        // Both writers need threads of their own: a write can block until the other end reads, and
        // this thread does the reading. The server's data is not read until all of the client's
        // has arrived.
        auto writer = std::async(std::launch::async, [&] { return write_all(client, to_server); });
        auto server_writer = std::async(std::launch::async, [&] { return write_all(*server, to_client); });
        EXPECT_EQ(read_n(*server, to_server.size(), 7), to_server);
        EXPECT_EQ(read_n(client, to_client.size(), 1000), to_client);
        EXPECT_TRUE(writer.get());
        EXPECT_TRUE(server_writer.get());
    }
}

TEST_F(PipeTest, LargeReadBypassesTheBufferAndKeepsOrder)
{
    Pair p = connected_pair();
    ASSERT_TRUE(p.server);
    const auto data = pattern(10, 3);
    ASSERT_TRUE(write_all(*p.server, data));
    unsigned char first[3];
    // The stream holds 10 bytes; taking 3 leaves the 7 expected from the large read below.
    ASSERT_EQ(p.client->read_some(first, 3), 3);
    // Larger than the stream's buffer, so this request is big enough to bypass it. It must still
    // return the 7 older bytes first and not wait for more.
    std::vector<unsigned char> rest(platform::PipeStream::buffer_size * 2);
    // Served from the buffer first: what remains of it, nothing newer.
    ASSERT_EQ(p.client->read_some(rest.data(), rest.size()), 7);
    EXPECT_EQ(std::vector<unsigned char>(first, first + 3), std::vector<unsigned char>(data.begin(), data.begin() + 3));
    EXPECT_EQ(std::vector<unsigned char>(rest.begin(), rest.begin() + 7),
              std::vector<unsigned char>(data.begin() + 3, data.end()));
}

TEST_F(PipeTest, ShutdownEndsABlockedReadAndMayRepeat)
{
    for (const bool client_side : {true, false}) {
        SCOPED_TRACE(client_side ? "client" : "server");
        Pair p = connected_pair();
        ASSERT_TRUE(p.server);
        platform::PipeStream* side = client_side ? p.client.get() : p.server.get();
        // The reader blocks on an empty stream; nobody sends it anything in this test.
        auto reader = std::async(std::launch::async, [side] {
            unsigned char b;
            return side->read_some(&b, 1);
        });
        EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout);  // really blocked
        // Called from a third thread, as in real use where the reader cannot end itself. The join
        // orders it before the repeated call.
        std::thread([side] { side->shutdown(); }).join();
        side->shutdown();
        ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
        // The reader sees an ordinary end of stream, not an error.
        EXPECT_EQ(reader.get(), 0);
    }
}

// Context switches of one thread of this process so far.
long switches_of_thread(pid_t tid)
{
    // The kernel lists one "name: value" pair per line. Reading word by word is enough, because
    // only the two counter names are matched and each is followed by its number.
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string key;
    long total = 0;
    while (status >> key)
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            long n = 0;
            status >> n;
            total += n;
        }
    // Stays 0 if the thread's status file cannot be opened.
    return total;
}

// The proxy reads its commands on one thread while another writes its events
// on the same socket: the reader must sleep while the peer takes the events.
TEST_F(PipeTest, ABlockedReadSleepsWhileThePeerTakesWhatThisSideWrote)
{
    Pair p = connected_pair();
    ASSERT_TRUE(p.server);
    std::atomic<pid_t> reader_tid{0};
    auto reader = std::async(std::launch::async, [&] {
        // Publishes the kernel's thread id, which a future does not offer and the /proc path
        // needs.
        reader_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        unsigned char b;
        return p.server->read_some(&b, 1);
    });
    // Waits until the id is known and the reader has then stayed unfinished for 50 ms, so its
    // start-up switches fall before the first count.
    while (reader_tid == 0 || reader.wait_for(50ms) != std::future_status::timeout) {
    }
    const long before = switches_of_thread(reader_tid);
    constexpr int kEvents = 500;
    const std::vector<unsigned char> event(64, 7);
    std::vector<unsigned char> got(event.size());
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_TRUE(write_all(*p.server, event));
        std::size_t have = 0;
        // The event is taken completely before the next is written, so every round gives the
        // reader a chance to be woken needlessly.
        while (have < got.size()) {
            const long n = p.client->read_some(got.data() + have, got.size() - have);
            ASSERT_GT(n, 0);
            have += static_cast<std::size_t>(n);
        }
    }
    const long woken = switches_of_thread(reader_tid) - before;
    // A reader woken once for each event would reach about 500; the limit is 50, which leaves room
    // for unrelated scheduling.
    EXPECT_LT(woken, kEvents / 10) << "the reader woke " << woken << " times for " << kEvents << " events";
    // One byte from the peer ends the read, which shows that the reader was asleep and not stuck.
    const unsigned char command = 1;
    ASSERT_TRUE(write_all(*p.client, std::vector<unsigned char>{command}));
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get(), 1);
}

TEST_F(PipeTest, PeerGoneGivesEndOfStreamAndEpipeWithoutSignal)
{
    Pair p = connected_pair();
    ASSERT_TRUE(p.server);
    // Closes the client's end. The server then reads an end of stream, while a write fails.
    p.client.reset();
    unsigned char b = 0;
    EXPECT_EQ(p.server->read_some(&b, 1), 0);
    EXPECT_EQ(p.server->write_some(&b, 1), -1);  // would raise SIGPIPE without MSG_NOSIGNAL
    EXPECT_EQ(platform::last_error(), err(EPIPE));
}

TEST_F(PipeTest, OnlyOneClientIsServed)
{
    Pair p = connected_pair();
    ASSERT_TRUE(p.server);
    // The socket file disappears once a client is accepted, so the next connect finds nothing to
    // reach.
    EXPECT_NE(access(p.listener->path().c_str(), F_OK), 0);
    EXPECT_FALSE(platform::connect_pipe(getpid(), 100ms));
    // The refusal is immediate and has its own code, distinct from the ETIMEDOUT of a listener
    // that is still waiting.
    EXPECT_FALSE(p.listener->accept_client(0ms));
    EXPECT_EQ(platform::last_error(), err(EALREADY));
}

TEST_F(PipeTest, ClientConnectingBeforeTheListenerExistsIsPickedUpByBackOff)
{
    auto client = std::async(std::launch::async, [] { return platform::connect_pipe(getpid(), 10s); });
    // Long enough for the client to find no socket and start to back off before the listener
    // appears.
    std::this_thread::sleep_for(150ms);
    auto listener = platform::PipeListener::create();
    ASSERT_TRUE(listener);
    auto server = listener->accept_client(10s);
    ASSERT_TRUE(server);
    auto c = client.get();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->write_some("x", 1), 1);
    char got = 0;
    EXPECT_EQ(server->read_some(&got, 1), 1);
    EXPECT_EQ(got, 'x');
}

TEST_F(PipeTest, PeerOfAnotherPidIsRefused)
{
    // The socket is served by this process, not by the pid its name claims.
    const pid_t claimed = pid_of_nobody();
    auto impostor = platform::PipeListener::create_at(platform::pipe_path(claimed));
    ASSERT_TRUE(impostor) << platform::last_error();
    // The socket accepts the connection, but its peer is this process and not the claimed pid, so
    // the client drops it with EPERM.
    EXPECT_FALSE(platform::connect_pipe(claimed, 5s));
    EXPECT_EQ(platform::last_error(), err(EPERM));
}

TEST_F(PipeTest, ConnectGivesUpOrIsCancelled)
{
    // When time runs out, the error is that of the last attempt, here a missing socket, and not a
    // timeout code.
    EXPECT_FALSE(platform::connect_pipe(pid_of_nobody(), 100ms));
    EXPECT_EQ(platform::last_error(), err(ENOENT));

    std::atomic<int> asked{0};
    // The callback is asked repeatedly: calls 1 to 3 give false, the fourth gives true and ends
    // the wait long before the 30 s.
    EXPECT_FALSE(platform::connect_pipe(pid_of_nobody(), 30s, [&] { return ++asked > 3; }));
    EXPECT_EQ(platform::last_error(), err(ECANCELED));
}

TEST_F(PipeTest, AcceptTimesOut)
{
    auto listener = platform::PipeListener::create();
    ASSERT_TRUE(listener);
    // A timeout does not use up the listener's one client.
    EXPECT_FALSE(listener->accept_client(50ms));
    EXPECT_EQ(platform::last_error(), err(ETIMEDOUT));
    // Still listening afterwards.
    auto client = platform::connect_pipe(getpid(), 1s);
    ASSERT_TRUE(client);
    EXPECT_TRUE(listener->accept_client(1s));
}

TEST_F(PipeTest, StaleSocketIsReplacedButOtherFilesAreNot)
{
    const std::string path = platform::pipe_path(getpid());
    {
        // What a crashed proxy leaves behind: the file without a listener.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // string::copy() writes no terminator. The structure is zeroed and its last byte is left
        // alone, so the path stays terminated.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        // Closing a bound socket does not delete its file, which is just the state wanted here.
        close(fd);
    }
    auto listener = platform::PipeListener::create();
    ASSERT_TRUE(listener) << platform::last_error();
    EXPECT_TRUE(platform::connect_pipe(getpid(), 1s));
    // Frees the path, so that the mkdir() below can put a folder in its place.
    listener.reset();

    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    // Only a leftover socket may be replaced; anything else at the path is kept and reported as
    // EEXIST.
    EXPECT_FALSE(platform::PipeListener::create());
    EXPECT_EQ(platform::last_error(), err(EEXIST));
    rmdir(path.c_str());
}

TEST_F(PipeTest, ListenerRefusesAClientOfAnotherUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // A folder and socket the other user may reach, so that only the
    // listener's own check stands in the way.
    TempDir open_dir;
    // Mode 0711 lets other users pass through the folder without listing it.
    ASSERT_EQ(chmod(open_dir.path().c_str(), 0711), 0);
    auto listener = platform::PipeListener::create_at(open_dir.file("sock"));
    ASSERT_TRUE(listener);
    // Connecting to a Unix socket needs write permission on its file.
    ASSERT_EQ(chmod(listener->path().c_str(), 0666), 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    listener->path().copy(addr.sun_path, sizeof addr.sun_path - 1);
    // Uses plain system calls, so that connect_pipe() and its own checks on the peer are not
    // involved.
    auto connect_raw = [&addr] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        return connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
    };

    // The child reports over this pipe whether it connected, and the parent does not call
    // accept_client() before it has heard.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // The group has to change first: after setuid() the process no longer has the right to
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = connect_raw();
        char c = fd >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();  // holds the connection until killed
        _exit(0);
    }
    // Ends the child however the test leaves.
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            // The child sits in pause(), so it has to be killed; waiting afterwards leaves no
            // zombie.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{child};
    // With the parent's write end closed, a child that dies without reporting gives end of file
    // here instead of a read that blocks forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    EXPECT_EQ(c, 'y');

    // The foreign client is dropped and the wait goes on, so the call ends with a timeout rather
    // than a permission error.
    EXPECT_FALSE(listener->accept_client(200ms));
    EXPECT_EQ(platform::last_error(), err(ETIMEDOUT));
    // The refused client did not count as the one client: the same listener still serves its own
    // user.
    const int own = connect_raw();
    ASSERT_GE(own, 0);
    auto server = listener->accept_client(1s);
    EXPECT_TRUE(server);
    close(own);
}

class PrivateDirTest : public ::testing::Test {
protected:
    TempDir tmp_;
};

TEST_F(PrivateDirTest, AcceptsOnlyOwnFoldersOfMode0700)
{
    const std::string file = tmp_.file("file");
    // If creat() fails, close(-1) fails too, so one check covers both calls.
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    const std::string target = tmp_.file("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const std::string link = tmp_.file("link");
    // The link leads to a folder that would be accepted itself, so a refusal can only be due to
    // the link.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    struct Case {
        const char* name;
        int mode;  // -1: do not create
        bool create_missing;
        int error;  // 0: accepted
    } cases[] = {
        {"ok", 0700, false, 0},
        {"open to others", 0755, false, EACCES},
        {"open to group", 0750, false, EACCES},
        {"sticky bit", 01700, false, EACCES},
        {"missing, created", -1, true, 0},
        {"missing, not created", -1, false, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp_.file(c.name);
        if (c.mode >= 0) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            // mkdir() is subject to the umask, so the exact mode is set in a second step.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        platform::set_last_error(0);
        const std::string got = platform::private_dir(path, c.create_missing);
        if (c.error == 0) {
            EXPECT_EQ(got, path);
            struct stat st{};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // The wider mask includes the sticky bit: 01700 & 0777 would look like 0700.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_EQ(got, "");
            EXPECT_EQ(platform::last_error(), err(c.error));
        }
    }
    // Giving a folder to another user needs root. Its mode is right, so the owner alone causes the
    // refusal, with EPERM where a wrong mode gives EACCES.
    if (getuid() == 0) {
        const std::string foreign = tmp_.file("foreign");
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::private_dir(foreign, true), "");
        EXPECT_EQ(platform::last_error(), err(EPERM));
    }
    // Being allowed to create does not mean replacing what is there: a file and a link are both
    // refused as not being folders.
    EXPECT_EQ(platform::private_dir(file, true), "");
    EXPECT_EQ(platform::last_error(), err(ENOTDIR));
    EXPECT_EQ(platform::private_dir(link, true), "");
    EXPECT_EQ(platform::last_error(), err(ENOTDIR));
}

TEST_F(PrivateDirTest, CreatedFolderIs0700WhateverTheUmask)
{
    // This umask also takes the owner's write bit: a plain mkdir() with 0700 would give 0500.
    const mode_t old = umask(0277);
    const std::string got = platform::private_dir(tmp_.file("fresh"), true);
    // The umask belongs to the whole process, so it is restored before anything else can create
    // files.
    umask(old);
    EXPECT_EQ(got, tmp_.file("fresh"));
}

TEST_F(PrivateDirTest, XdgRuntimeDirIsUsedOnlyWhenPrivate)
{
    const std::string xdg = tmp_.file("xdg");
    ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
    const std::string fallback = "/tmp/zrp-terminal-proxy-" + std::to_string(getuid());
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    EXPECT_EQ(platform::runtime_dir(), xdg);

    // Only the mode changes, so the different answer below comes from the check on the folder and
    // not from the variable.
    ASSERT_EQ(chmod(xdg.c_str(), 0755), 0);
    const std::string got = platform::runtime_dir();
    EXPECT_NE(got, xdg);
    // Whatever the shared fallback's state on this machine, it is either
    // that folder or a refusal, never the open one.
    EXPECT_TRUE(got == fallback || got.empty()) << got;

    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(platform::runtime_dir() == fallback || platform::runtime_dir().empty());
}

}  // namespace

// The event-driven wait: the socket's creation, a cancel and the end of the
// proxy each end it at once, without back-off pauses.
TEST_F(PipeTest, EventWaitConnectsWhenTheSocketAppearsOrEndsOnCancelOrProxyEnd)
{
    {
        auto client = std::async(std::launch::async, [] { return platform::connect_pipe_on_event(getpid(), 10s, nullptr); });
        // Gives the client time to start waiting, so that the listener's creation is what wakes
        // it.
        std::this_thread::sleep_for(150ms);
        auto listener = platform::PipeListener::create();
        ASSERT_TRUE(listener);
        auto server = listener->accept_client(10s);
        ASSERT_TRUE(server);
        ASSERT_EQ(client.wait_for(2s), std::future_status::ready);
        auto c = client.get();
        ASSERT_TRUE(c);
        ASSERT_EQ(c->write_some("y", 1), 1);
        char got = 0;
        EXPECT_EQ(server->read_some(&got, 1), 1);
        EXPECT_EQ(got, 'y');
    }
    {
        // Declared before the future, so it outlives the waiting thread that uses it: a future
        // from std::async blocks in its destructor until the thread is done.
        platform::CancelEvent cancel;
        auto client = std::async(std::launch::async, [&] { return platform::connect_pipe_on_event(getpid(), 30s, &cancel); });
        std::this_thread::sleep_for(50ms);
        const auto start = std::chrono::steady_clock::now();
        cancel.set();
        ASSERT_EQ(client.wait_for(2s), std::future_status::ready);
        EXPECT_FALSE(client.get());
        // Measured from the cancel, not from the start of the wait, against a limit of 30 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    {
        // A "proxy" that ends at once never opens its pipe.
        const pid_t child = platform::spawn_detached("/bin/true", {});
        ASSERT_GT(child, 0);
        const auto start = std::chrono::steady_clock::now();
        // The wait also watches the process behind the pid. When that ends, the result is ESRCH
        // long before the time limit.
        EXPECT_FALSE(platform::connect_pipe_on_event(child, 30s, nullptr));
        EXPECT_EQ(platform::last_error(), err(ESRCH));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    // The process is alive here but has no socket, so the full 100 ms pass and the error is
    // ENOENT, as with connect_pipe().
    EXPECT_FALSE(platform::connect_pipe_on_event(getpid(), 100ms, nullptr));
    EXPECT_EQ(platform::last_error(), err(ENOENT));
}
