// The proxy client against the real zrp-terminal-proxy staged in the
// installation folder, serving a temporary server root.
#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "platform/platform.h"
#include "support_recorders.h"
#include "zrptpc/ZrpTerminalProxyClient.h"
#include "zrptpc/ZrpTerminalProxyClientListRaw.h"
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace zrptest;
using zrptpc::ZrpTerminalProxyClient;
using Clock = std::chrono::steady_clock;

namespace {

// Used both as the directory name under sessions and as the session id in the settings; the two
// must agree for the proxy to find the files of the test.
constexpr const char* kSession = "sess-42";

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

std::u16string proxy_path()
{
    return QString::fromStdString(platform::install_dir() + "/zrp-terminal-proxy").toStdU16String();
}

// Creates missing parent folders and replaces earlier contents, so rewriting server.ini or faults
// leaves nothing of the old lines. The file is closed when the helper returns, before a proxy
// started later reads it.
void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Repeatable contents that a check can rebuild from size and seed. With seed 1 the bytes run 1,
// 32, 63 and so on, and the tenth, 9 * 31 + 1 = 280, wraps to 24.
QByteArray pattern(int size, char seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return data;
}

// What one transfer came to. An exception is folded into error and disconnected, so a test checks
// a broken connection in the same way as a normal end.
struct TransferOutcome {
    bool started = false;
    std::uint8_t exit_code = 0;
    std::uint16_t reason = 0;
    bool completed = false, failed = false, aborted = false;
    std::string error;
    bool disconnected = false;
};

// Builds a fresh server root, destination and log folder for each test and runs the client against
// a proxy process started from the installation folder. Tests that connect more than once reset
// the client in between.
class RealProxy : public ::testing::Test {
public:
    void SetUp() override
    {
        if (!QFileInfo(QString::fromStdU16String(proxy_path())).isExecutable())
            GTEST_SKIP() << "the staged zrp-terminal-proxy is not built";
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QStringLiteral("/root");
        session_dir = root + QStringLiteral("/sessions/") + QLatin1String(kSession);
        dest = dir.path() + QStringLiteral("/dest");
        QDir().mkpath(session_dir);
        QDir().mkpath(dest);
        QDir().mkpath(dir.path() + QStringLiteral("/log"));
        write_file(root + QStringLiteral("/server.ini"), "flavour=unix\n");
        write_file(session_dir + QStringLiteral("/trip/a.txt"), pattern(1000, 1));
        write_file(session_dir + QStringLiteral("/trip/photos/b.jpg"), pattern(70000, 2));
        write_file(session_dir + QStringLiteral("/readme.txt"), "hello\n");
        ::setenv("ZRP_SERVER_ROOT", root.toLocal8Bit().constData(), 1);
        settings.log_directory_v = dir.path() + QStringLiteral("/log");
        settings.session_id_v = QLatin1String(kSession);
        settings.port_v = 4022;
    }

    void TearDown() override { client.reset(); }

    void set_faults(const QByteArray& lines) { write_file(root + QStringLiteral("/faults"), lines); }

    // Starts the proxy without connecting. An earlier client has to be reset before this is called
    // again, because the new configuration replaces, and so destroys, the one that client was
    // given.
    void bring_up()
    {
        QString password;
        QFile key;
        conf = std::make_unique<fs::VtfsZrpSessionConfiguration>();
        conf->just_connect(settings, QStringLiteral("localhost"), QString(), password, key);
        client = ZrpTerminalProxyClient::create(proxy_path(), u"VormelTessalyDownloader", u"Tessaly_Downloader",
                                                conf.get(), &session);
    }

    bool bring_up_connected()
    {
        bring_up();
        return client->connect(&connection);
    }

    // The facade's copy loop.
    TransferOutcome run_transfer(const std::list<std::u16string>& sources,
                                 const std::function<void()>& while_running = {})
    {
        TransferOutcome out;
        fs::VtfsZrpTransferOptions options;
        options.add_flags(8);
        zrptpc::ZrpTerminalProxyClientTransfer* transfer = nullptr;
        try {
            transfer = client->create_cp2local_op(sources, dest.toStdU16String(), options, &recorder, false);
            out.started = transfer->start();
            bool hook_done = false;
            if (out.started) {
                // Both conditions are needed: the operation may have stopped working while its
                // final event is still to be pumped, and the event may come while it still counts
                // as working.
                while (transfer->is_working() || !(out.completed || out.failed || out.aborted)) {
                    transfer->pump_evt(out.completed, out.failed, out.aborted);
                    // The hook runs once, on this thread, between two pumps, and not before the
                    // first bytes have reached the recorder, so the transfer is under way when it
                    // acts.
                    if (while_running && !hook_done && recorder.bytes > 0) {
                        hook_done = true;
                        while_running();
                    }
                }
                transfer->shutdown(false);
            }
            transfer->query_result(out.exit_code, out.reason);
            transfer->release(false);
        } catch (const fs::VtfsFileSystemException& e) {
            out.error = e.what();
            out.disconnected = e.disconnected();
            if (transfer) {
                try {
                    // On a dead connection this release can throw too; that exception is dropped
                    // so the first error stays the one reported.
                    transfer->release(true);
                } catch (const fs::VtfsFileSystemException&) {
                }
            }
        }
        return out;
    }

    std::vector<std::u16string> list(const std::u16string& path, bool probe, std::uint16_t* status = nullptr)
    {
        auto* op = client->create_listraw_op(path, probe ? u"" : u"-al --full-time --group-directories-first", probe);
        std::vector<std::u16string> lines;
        EXPECT_TRUE(op->start());
        const auto start = Clock::now();
        // Three ways out: the end of the listing, nothing waiting from an operation that no longer
        // works, and a 10 s limit for a listing that does not finish. Empty lines are left out of
        // the result.
        for (;;) {
            std::u16string line;
            bool none_waiting = false;
            const bool more = op->read_line(line, none_waiting);
            if (!more)
                break;
            if (!none_waiting && !line.empty())
                lines.push_back(line);
            if (none_waiting && !op->is_working())
                break;
            if (elapsed_ms(start) > 10000)
                break;
        }
        // 0xFFFF stands for a listing that reported no exit status, which keeps it apart from a
        // reported 0.
        if (status)
            *status = op->exit_status_reported() ? op->exit_status() : 0xFFFF;
        op->release(false);
        return lines;
    }

    // Order matters: members are destroyed from the bottom up, so the client goes before the
    // handlers and the configuration it was given pointers to, and the directory goes last.
    QTemporaryDir dir;
    QString root, session_dir, dest;
    FakeSettings settings;
    std::unique_ptr<fs::VtfsZrpSessionConfiguration> conf;
    RecordingSessionHandler session;
    RecordingConnectionHandler connection;
    RecordingTransferHandler recorder;
    std::unique_ptr<ZrpTerminalProxyClient> client;
};

}  // namespace

TEST_F(RealProxy, BannerBringUpAndTeardown)
{
    const std::u16string banner = ZrpTerminalProxyClient::get_banner(proxy_path());
    EXPECT_EQ(narrow(banner).rfind("zrp-terminal-proxy ", 0), 0u) << narrow(banner);
    EXPECT_TRUE(ZrpTerminalProxyClient::get_banner(u"/nonexistent/proxy").empty());
    bring_up();
    EXPECT_NE(client->term_id(), 0);
    const auto start = Clock::now();
    client->close();
    client->close();
    client.reset();
    EXPECT_LT(elapsed_ms(start), 2000);
    // A client that is destroyed without close takes the proxy down too, and
    // leaves no descriptor or thread behind (counted after a first round, so
    // that threads the runtime starts once do not count).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int descriptors = open_descriptors();
    const int threads = thread_count();
    bring_up();
    client.reset();
    // Descriptors are compared at once, as the destructor has to have closed them; the thread
    // count gets up to 200 * 10 ms = 2 s to settle.
    EXPECT_EQ(open_descriptors(), descriptors);
    // The reaper of the proxy process ends once the proxy has exited.
    for (int i = 0; i < 200 && thread_count() != threads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(thread_count(), threads);
}

TEST_F(RealProxy, ConnectWithEachHostKeyAnswer)
{
    connection.trust_host = false;
    EXPECT_FALSE(bring_up_connected());
    EXPECT_EQ(client->reason(), 0xB002);
    // The entry for a host key not seen before carries 10; the one for a changed key, in
    // FaultsAtConnectAndStartUp, carries 01.
    EXPECT_NE(connection.log.wait_for("known_host").find(" 10 "), std::string::npos);
    client.reset();
    connection.log.clear();
    connection.trust_host = true;
    ASSERT_TRUE(bring_up_connected());
    EXPECT_EQ(connection.log.lines().back(), "finished 1000 0");
    EXPECT_EQ(narrow(client->get_server_key_algorithm()), "ssh-ed25519");
    EXPECT_EQ(narrow(client->get_server_key_fingerprint()).rfind("SHA256:", 0), 0u);
    EXPECT_EQ(narrow(client->get_cipher_name()), "aes128-ctr/vmac-aes/padding");
    // connect has returned, so these entries must already be in the log and 1 ms is enough; the
    // tcp entry at the end goes to the session handler, may come later and gets 3 s.
    EXPECT_FALSE(connection.log.wait_for("resolving", std::chrono::milliseconds(1)).empty());
    EXPECT_FALSE(connection.log.wait_for("auth_neg 1", std::chrono::milliseconds(1)).empty());
    client.reset();
    // The key is known now: no question at the next connect.
    connection.log.clear();
    ASSERT_TRUE(bring_up_connected());
    EXPECT_TRUE(connection.log.wait_for("known_host", std::chrono::milliseconds(1)).empty());
    EXPECT_FALSE(session.log.wait_for("tcp ", std::chrono::seconds(3)).empty());
}

TEST_F(RealProxy, BusyServerAuthenticationFailureAndUnknownHost)
{
    write_file(root + QStringLiteral("/server.ini"), "flavour=unix\nbusy=true\n");
    EXPECT_FALSE(bring_up_connected());
    EXPECT_TRUE(client->server_busy());
    EXPECT_EQ(client->reason(), 0xB001);
    EXPECT_EQ(connection.log.lines().back(), "finished 0010 45057");
    client.reset();

    write_file(root + QStringLiteral("/server.ini"), "flavour=unix\n");
    // No session directory exists under this id, and the connect fails as an authentication
    // failure rather than as a busy server.
    settings.session_id_v = QStringLiteral("../escape");
    EXPECT_FALSE(bring_up_connected());
    EXPECT_TRUE(client->authentication_failed());
    EXPECT_EQ(client->reason(), 0x9008);
    client.reset();

    ::unsetenv("ZRP_SERVER_ROOT");
    ::setenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/noconfig")).toLocal8Bit().constData(), 1);
    // The id is valid again, so the missing server root is what makes this connect fail. The
    // reason equals that of a refused host key, so 0xB002 alone does not tell the two apart.
    settings.session_id_v = QLatin1String(kSession);
    EXPECT_FALSE(bring_up_connected());
    EXPECT_EQ(client->reason(), 0xB002);
    EXPECT_FALSE(client->server_busy());
    client.reset();
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(RealProxy, ListingWorkingDirectoryAndExitStatus)
{
    ASSERT_TRUE(bring_up_connected());
    EXPECT_EQ(list(u"", true), std::vector<std::u16string>{u"ls"});
    auto* pwd = client->create_pwd_op();
    ASSERT_TRUE(pwd->start());
    EXPECT_EQ(pwd->result_path(), u"/session");
    pwd->release(false);

    std::uint16_t status = 0xFFFF;
    const std::vector<std::u16string> lines = list(u"", false, &status);
    EXPECT_EQ(status, 0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(narrow(lines.front()).rfind("total", 0), 0u);
    bool saw_trip = false, saw_readme = false;
    for (const std::u16string& line : lines) {
        saw_trip = saw_trip || narrow(line).find(" trip") != std::string::npos;
        saw_readme = saw_readme || narrow(line).find(" readme.txt") != std::string::npos;
        EXPECT_EQ(line.find(u'\n'), std::u16string::npos);
    }
    EXPECT_TRUE(saw_trip && saw_readme);

    // A missing directory is not an exception: it shows as a non-zero status, and the listing
    // still yields at least one line.
    const std::vector<std::u16string> missing = list(u"no-such-dir", false, &status);
    EXPECT_NE(status, 0);
    EXPECT_FALSE(missing.empty());
}

TEST_F(RealProxy, TransferOfATreeReachesTheHandlerInOrder)
{
    ASSERT_TRUE(bring_up_connected());
    const TransferOutcome out = run_transfer({u"trip", u"readme.txt"});
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.completed);
    EXPECT_FALSE(out.failed || out.aborted);
    EXPECT_EQ(out.exit_code, 0);
    EXPECT_EQ(out.reason, 0);
    const std::vector<std::string> lines = recorder.log.lines();
    auto index = [&](const std::string& prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return static_cast<long>(i);
        return -1L;
    };
    // Must come first: a missing entry gives -1 and would pass as the smaller side of a
    // comparison. With accepted known to be 0 or more, the next three checks also prove that
    // listed, record and started are present.
    ASSERT_GE(index("accepted "), 0);
    EXPECT_LT(index("accepted "), index("listed "));
    EXPECT_LT(index("listed "), index("record "));
    EXPECT_LT(index("record "), index("started "));
    EXPECT_LT(index("started trip/a.txt"), index("ended trip/a.txt"));
    EXPECT_LT(index("started trip/photos/b.jpg"), index("ended trip/photos/b.jpg"));
    EXPECT_GE(index("ended readme.txt"), 0);
    EXPECT_EQ(recorder.bytes, 1000 + 70000 + 6);
    QFile b(dest + QStringLiteral("/trip/photos/b.jpg"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), pattern(70000, 2));
    EXPECT_TRUE(client->handler() != nullptr);
}

TEST_F(RealProxy, StopRequestIsActedOnOnceWithUserTermination)
{
    // At 64 KiB/s the 1 MiB file takes about 16 s, so the transfer is still running when the hook
    // sets stop.
    settings.speed_limit_v = QStringLiteral("64K");
    write_file(session_dir + QStringLiteral("/big.bin"), pattern(1 << 20, 3));
    ASSERT_TRUE(bring_up_connected());
    int queries_before = 0;
    const TransferOutcome out = run_transfer({u"big.bin"}, [&] {
        queries_before = recorder.stop_queries.load();
        recorder.stop = true;
    });
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.aborted);
    // Once a query has returned true the handler must not be asked again, so exactly one query
    // falls after the hook.
    EXPECT_EQ(recorder.stop_queries.load() - queries_before, 1);
    EXPECT_EQ(out.reason, 0x9FFD);
    EXPECT_NE(out.exit_code, 0);
}

TEST_F(RealProxy, SpeedLimitChangeWhileRunning)
{
    settings.speed_limit_v = QStringLiteral("64K");
    write_file(session_dir + QStringLiteral("/big.bin"), pattern(1 << 20, 4));
    ASSERT_TRUE(bring_up_connected());
    std::thread changer;
    const auto start = Clock::now();
    const TransferOutcome out = run_transfer({u"big.bin"}, [&] {
        // run_transfer calls the hook from its pumping loop; a separate thread lets the loop go on
        // pumping while the limit is being changed.
        changer = std::thread([&] { client->set_speed_limit(0, u"Unlimited"); });
    });
    changer.join();
    EXPECT_EQ(out.error, "");
    EXPECT_TRUE(out.completed);
    // 1 MiB at 64 KiB/s would take 16 s.
    EXPECT_LT(elapsed_ms(start), 8000);
    EXPECT_EQ(conf->speed_limit_text(), u"Unlimited");
}

TEST_F(RealProxy, FaultsOfTheFaultsFile)
{
    write_file(session_dir + QStringLiteral("/big.bin"), pattern(1 << 20, 5));
    // One fault, the check of its outcome, and the sources to fetch; a row that names no sources
    // gets big.bin.
    struct Row {
        const char* fault;
        std::function<void(RealProxy&, const TransferOutcome&)> check;
        std::list<std::u16string> sources = {u"big.bin"};
    };
    const Row rows[] = {
        {"drop-after=200000",
         [](RealProxy&, const TransferOutcome& out) {
             // The drop arrives as a reason in the result, so nothing is thrown; in the crash row
             // the connection to the proxy itself is lost and the client throws instead.
             EXPECT_EQ(out.error, "");
             EXPECT_EQ(out.reason, 0xBFFC);
             EXPECT_FALSE(out.completed);
         }},
        {"crash-after=200000",
         [](RealProxy&, const TransferOutcome& out) {
             // Whichever handler thread meets the dead socket first reports it.
             EXPECT_TRUE(out.error == "IPC receiver is finished unexpectedly." ||
                         out.error == "IPC sender is finished unexpectedly.")
                 << out.error;
             EXPECT_TRUE(out.disconnected);
         }},
        {"garbage-after=100000",
         [](RealProxy&, const TransferOutcome& out) {
             // Unreadable data ends the receiver, so here the message is fixed, unlike in the
             // crash row.
             EXPECT_EQ(out.error, "IPC receiver is finished unexpectedly.");
             EXPECT_TRUE(out.disconnected);
         }},
        {"fail=trip/a.txt:40961",
         [](RealProxy& t, const TransferOutcome& out) {
             // A file that fails does not end the transfer: the handler gets the name and code
             // from the fault line, and the next file still arrives.
             EXPECT_EQ(out.error, "");
             EXPECT_FALSE(t.recorder.log.wait_for("failed_file trip/a.txt 40961", std::chrono::milliseconds(1)).empty());
             EXPECT_FALSE(t.recorder.log.wait_for("ended trip/photos/b.jpg", std::chrono::milliseconds(1)).empty());
         },
         {u"trip"}},
        {"stall=300",
         [](RealProxy&, const TransferOutcome& out) {
             EXPECT_EQ(out.error, "");
             EXPECT_TRUE(out.completed);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // The recorder and the destination outlive a row. Old log lines could satisfy the checks
        // of the next one, so everything is emptied first.
        recorder.log.clear();
        recorder.bytes = 0;
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        set_faults(QByteArray(row.fault) + "\n");
        ASSERT_TRUE(bring_up_connected());
        const auto start = Clock::now();
        const TransferOutcome out = run_transfer(row.sources);
        row.check(*this, out);
        // Reset inside the timed span, so taking down the client after a crash or a dropped
        // connection counts towards the 15 s too.
        client.reset();
        EXPECT_LT(elapsed_ms(start), 15000);
    }
}

TEST_F(RealProxy, FaultsAtConnectAndStartUp)
{
    set_faults("busy\n");
    EXPECT_FALSE(bring_up_connected());
    EXPECT_TRUE(client->server_busy());
    client.reset();
    // Once the fault is used up the next connect goes through and caches the key.
    ASSERT_TRUE(bring_up_connected());
    client.reset();
    // Needs the key stored by the connect just before: without a known key there would be no
    // change to ask about.
    set_faults("key-change\n");
    connection.log.clear();
    ASSERT_TRUE(bring_up_connected());
    EXPECT_NE(connection.log.wait_for("known_host").find(" 01 "), std::string::npos);
    client.reset();

    // The proxy knows its server root, and so its faults, once connecting starts.
    set_faults("bad-seq\n");
    bring_up();
    std::string message;
    try {
        client->connect(&connection);
    } catch (const fs::VtfsFileSystemException& e) {
        message = e.what();
        // This failure is not flagged as a lost connection, unlike the ended receiver or sender
        // above, yet the client still ends up not connected.
        EXPECT_FALSE(e.disconnected());
    }
    EXPECT_EQ(message, "Fetching the next command response was failed.");
    EXPECT_FALSE(client->is_connected());
}

TEST_F(RealProxy, ProxyThatNeverOpensItsPipe)
{
    set_faults("no-pipe\n");
    const auto start = Clock::now();
    std::string message;
    try {
        bring_up();
    } catch (const fs::VtfsFileSystemException& e) {
        message = e.what();
    }
    EXPECT_EQ(message.rfind("Creating a terminal proxy for ZRP protocol was failed.\nPipe open failed (", 0), 0u)
        << message;
    EXPECT_NE(message.find("You should terminate a process with a PID as "), std::string::npos);
    // The client keeps waiting for the pipe for about half a minute before it gives up, so this
    // test takes that long even when it passes.
    EXPECT_GE(elapsed_ms(start), 29000);
}
