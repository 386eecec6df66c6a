// The facade against the staged terminal proxy serving a temporary server
// root. Skipped only while the proxy has not been built.
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "platform/process.h"
#include "support_real_proxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <csignal>
#include <future>
#include <thread>
#include <mutex>

using fstest::RealSession;
using fstest::RecordingTransferHandler;

namespace {

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave just the helper and the test would go on. The do/while makes it one statement that
// takes a semicolon.
#define REQUIRE_PROXY()                                                   \
    do {                                                                  \
        if (fstest::stagedProxyPath().empty())                            \
            GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR"; \
    } while (0)

// Receives the output of list_files_ex and owns the file objects put into it, so pointers taken
// from files are good only while the Listing lives. Pass it by reference: a copy would delete the
// same objects a second time.
struct Listing {
    std::vector<fs::VtfsZrpRemoteFile*> files;
    std::int32_t links = 0;
    ~Listing() { qDeleteAll(files); }
    QStringList names() const
    {
        QStringList out;
        for (const auto* f : files)
            out << f->name();
        return out;
    }
};

// The exception a call throws; fails the test when it throws none.
fs::VtfsFileSystemException thrown(const std::function<void()>& call)
{
    try {
        call();
    } catch (const fs::VtfsFileSystemException& e) {
        // Returned by value so that a test can check the message and the flag after the call.
        // Other exception types are not caught and fail the test through GoogleTest.
        return e;
    }
    // FAIL() would not compile here, since it returns without a value. The failure is recorded and
    // a dummy exception lets the caller's checks run on.
    ADD_FAILURE() << "no exception";
    return fs::VtfsFileSystemException(u"", false);
}

// A Qt message handler is a plain function without user data, so what it collects has to be
// global. The lock is needed because messages may be logged from several threads at once.
std::mutex logLock;
QStringList logLines;
// Installed just around the calls under test, with the previous handler put back before the lines
// are examined. Each user clears logLines first, as it is shared by the tests.
void collect(QtMsgType, const QMessageLogContext&, const QString& line)
{
    std::lock_guard<std::mutex> guard(logLock);
    logLines << line;
}

}  // namespace

TEST(FacadeRealProxy, ProbeLearnsTheListingCommand)
{
    REQUIRE_PROXY();
    struct Case {
        const char* flavour;
        bool win32;
        const char16_t* options;
    };
    for (const Case& c : {Case{"unix", false, fs::VtfsZrpFileSystem::kUnixListOptions},
                          Case{"windows", true, fs::VtfsZrpFileSystem::kWindowsListOptions}}) {
        // Adds the flavour to failure messages, as both rounds run the same lines.
        SCOPED_TRACE(c.flavour);
        RealSession s(QString::fromLatin1(c.flavour));
        s.create();
        // Before connecting nothing is known about the server: the flag is false and the options
        // are empty. The checks after connect() thus show values learnt from the server, not
        // defaults.
        EXPECT_FALSE(s.facade->win32_dir());
        EXPECT_TRUE(s.facade->list_cmd_options().empty());
        s.facade->connect(&s.connection);
        EXPECT_TRUE(s.connection.connected);
        EXPECT_EQ(s.facade->win32_dir(), c.win32);
        EXPECT_EQ(s.facade->list_cmd_options(), c.options);
        EXPECT_FALSE(s.facade->get_server_key_fingerprint().empty());
        EXPECT_EQ(s.facade->get_server_key_algorithm(), u"ssh-ed25519");
        s.facade->close();
    }
}

TEST(FacadeRealProxy, RefusedHostKeyEndsWithoutProbe)
{
    REQUIRE_PROXY();
    RealSession s;
    s.create();
    s.connection.accept_host_key = false;
    // A refused key ends connect() by a normal return, so a caller has to look at the handler's
    // state to learn that there is no connection. The empty options afterwards show that the
    // listing probe did not run.
    s.facade->connect(&s.connection);  // no exception: the handler was told
    EXPECT_FALSE(s.connection.connected);
    EXPECT_TRUE(s.connection.events().contains(QStringLiteral("known_host")));
    EXPECT_TRUE(s.facade->list_cmd_options().empty());
}

TEST(FacadeRealProxy, WorkingDirectoryAndDotFileRule)
{
    REQUIRE_PROXY();
    RealSession s;
    s.server.add_file(QStringLiteral("a b"), 10);
    // Two spaces in a row would be lost if the listing line were split at blanks and joined again.
    s.server.add_file(QStringLiteral("two  spaces"), 3);
    s.server.add_file(QStringLiteral(".profile"), 4);
    s.server.add_file(QStringLiteral("..."), 5);
    s.server.add_file(QStringLiteral("sub/inner"), 6);
    // A relative target, so link_target() is expected to give back "a b" as written and not a
    // resolved path.
    ASSERT_TRUE(QFile::link(QStringLiteral("a b"), s.server.session() + QStringLiteral("/my link")));
    s.create_connected();

    logLines.clear();
    // The op_done lines checked below are debug messages and would otherwise be filtered out
    // before they reach the handler.
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    // get_workdir() hands out what read_workdir() has fetched, so the two calls belong in this
    // order.
    s.facade->read_workdir();
    const std::u16string workdir = s.facade->get_workdir();
    Listing listing;
    s.facade->list_files_ex(workdir, listing.files, listing.links, false, false, false);
    qInstallMessageHandler(previous);

    EXPECT_EQ(workdir, u"/session");
    // "." and ".." come first, then the folder, then the remaining entries by name. ".profile" and
    // "..." are left out because show_hidden is false. The positions used in the next checks rest
    // on this order.
    EXPECT_EQ(listing.names(), (QStringList{".", "..", "sub", "a b", "my link", "two  spaces"}));
    EXPECT_EQ(listing.links, 1);
    EXPECT_EQ(listing.files[2]->is_dir(), true);
    EXPECT_EQ(listing.files[3]->size(), 10);
    EXPECT_EQ(listing.files[4]->link_target(), QStringLiteral("a b"));
    EXPECT_TRUE(logLines.contains(QStringLiteral("vtfs::fs::zrp_fs::read_workdir op_done (exit=0, reason=0000).")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("vtfs::fs::zrp_fs::list_files_ex op_done (exit=0, reason=0000).")));
    EXPECT_TRUE(logLines.contains(QStringLiteral("vtfs::fs::zrp_fs::list_files_ex done.")));
    // The session value from the settings must not reach the log, whether in upper or lower case.
    for (const QString& line : logLines)
        EXPECT_FALSE(line.contains(s.server.settings.session, Qt::CaseInsensitive)) << line.toStdString();

    // show_hidden keeps dot files on a Unix-like server.
    Listing hidden;
    s.facade->list_files_ex(workdir, hidden.files, hidden.links, false, true, false);
    EXPECT_TRUE(hidden.names().contains(QStringLiteral(".profile")));
    EXPECT_TRUE(hidden.names().contains(QStringLiteral("...")));
}

TEST(FacadeRealProxy, WindowsServerListsWithDir)
{
    REQUIRE_PROXY();
    RealSession s(QStringLiteral("windows"));
    s.server.add_file(QStringLiteral("report  final.txt"), 12);
    s.server.add_file(QStringLiteral(".profile"), 4);
    s.server.add_file(QStringLiteral("sub/inner"), 6);
    s.create_connected();
    s.facade->read_workdir();
    Listing listing;
    // show_hidden is false here as well, yet ".profile" stays in the list: the dot rule depends on
    // the kind of server found by the probe.
    s.facade->list_files_ex(s.facade->get_workdir(), listing.files, listing.links, false, false, false);
    // dir output: no dot-file rule, head and count lines skipped.
    EXPECT_EQ(listing.names(), (QStringList{".", "..", ".profile", "report  final.txt", "sub"}));
    EXPECT_EQ(listing.files[3]->size(), 12);
    EXPECT_TRUE(listing.files[4]->is_dir());
    // Tells entries read from dir output apart from those read from ls output.
    EXPECT_TRUE(listing.files[0]->from_dir());
}

TEST(FacadeRealProxy, UnreadableFolderFailsWithTheErrorLine)
{
    REQUIRE_PROXY();
    RealSession s;
    // A link that leaves the session folder is never read by the server.
    ASSERT_TRUE(QFile::link(s.server.root(), s.server.session() + QStringLiteral("/escape")));
    s.server.add_file(QStringLiteral("kept"), 1);
    s.create_connected();
    Listing listing;
    const fs::VtfsFileSystemException e =
        thrown([&] { s.facade->list_files_ex(u"escape/", listing.files, listing.links, true, false, false); });
    // Three parts separated by blank lines: what was attempted, the server's own error line and
    // the hint for the user. The first part keeps the path as passed, "escape/", while the
    // server's line names it without the slash.
    EXPECT_EQ(e.message().toStdString(), std::string("Listing files on a Folder of 'escape/' could not be performed.\n\n"
                                          "ls: cannot access 'escape': Permission denied\n\n"
                                          "Please go back home from the command menu."));
    // A folder that cannot be read is an error of this one call, so the connection must not be
    // reported as lost.
    EXPECT_FALSE(e.disconnected());
    EXPECT_TRUE(listing.files.empty());
    // The facade stays usable.
    Listing again;
    // An empty path lists the session folder, where "kept" lies.
    s.facade->list_files_ex(u"", again.files, again.links, false, false, false);
    EXPECT_TRUE(again.names().contains(QStringLiteral("kept")));
}

namespace {

// Prepares a server with files of known sizes but does not connect. Each test calls
// create_connected() itself, which lets it set faults on the server beforehand.
class CopyFrom : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (fstest::stagedProxyPath().empty())
            GTEST_SKIP() << "zrp-terminal-proxy is not staged in VTDL_INSTALL_DIR";
        s.server.add_file(QStringLiteral("a b"), 100000);
        s.server.add_file(QStringLiteral("sub/one"), 2000);
        s.server.add_file(QStringLiteral("sub/two"), 3000);
        s.server.add_file(QStringLiteral("big"), 4 * 1024 * 1024);
    }

    // Blocks until the transfer has ended; the outcome is read from the handler's events or from
    // the exception that passes through.
    void copy(const std::list<std::u16string>& sources)
    {
        fs::VtfsZrpTransferOptions options;
        options.add_flags(8);  // the download's option bit
        s.facade->copy_from(sources, s.server.destination().toStdU16String(), options, &handler);
    }

    QString local(const QString& name) const { return s.server.destination() + QLatin1Char('/') + name; }

    RealSession s;
    RecordingTransferHandler handler;
};

}  // namespace

TEST_F(CopyFrom, CompletedTransferTellsTheHandlerOnce)
{
    s.create_connected();
    // A folder given as a source is copied with its contents under its own name, so "sub/two"
    // arrives as "sub/two" below the destination.
    copy({u"a b", u"sub"});
    EXPECT_EQ(handler.count(QStringLiteral("completed")), 1);
    EXPECT_EQ(handler.count(QStringLiteral("failed")), 0);
    // The end event has to be the last one, because a receiver may treat the transfer as over once
    // it arrives.
    EXPECT_EQ(handler.events.last(), QStringLiteral("completed"));
    EXPECT_TRUE(handler.events.contains(QStringLiteral("file_completed:a b")));
    EXPECT_EQ(QFileInfo(local(QStringLiteral("a b"))).size(), 100000);
    EXPECT_EQ(QFileInfo(local(QStringLiteral("sub/two"))).size(), 3000);
}

TEST_F(CopyFrom, FileFailureEndsFailedWithoutException)
{
    // The reason given here comes back in the event in lower-case hex, as "a005".
    s.server.set_faults(QStringLiteral("fail=sub/one:0xA005\n"));
    s.create_connected();
    // No exception is expected: one failing file is reported through the handler, and the whole
    // transfer then ends as "failed" although "a b" was not the problem.
    copy({u"a b", u"sub"});
    EXPECT_TRUE(handler.events.contains(QStringLiteral("file_failed:sub/one:a005"))) << handler.events.join(' ').toStdString();
    EXPECT_EQ(handler.events.last(), QStringLiteral("failed"));
    EXPECT_EQ(handler.count(QStringLiteral("completed")), 0);
}

TEST_F(CopyFrom, StopRequestGivesAbortedOverFailed)
{
    s.create_connected();
    // Slows the 4 MiB copy down so that the stop request arrives while data is still on its way.
    // The text passed along is stored in the configuration.
    s.facade->notify_speed_limit(1024 * 1024, u"1M");
    EXPECT_EQ(s.configuration.speed_limit_text(), u"1M");
    // Asks for the stop as soon as the first progress is reported.
    handler.stop_after_bytes = 1;
    logLines.clear();
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    copy({u"big"});
    qInstallMessageHandler(previous);
    // The proxy ends a stopped transfer as failed (0x9FFD); aborted wins.
    // Whether its failed event is read before the end is a matter of timing.
    const QRegularExpression done(QStringLiteral(
        R"(^vtfs::fs::zrp_fs::copy_from op_done \(exit=1, reason=9FFD, completed=0, failed=[01], aborted=1\)\.$)"));
    // indexOf gives -1 when no line matches; the op_done lines that were logged are then printed
    // to show what differed.
    EXPECT_GE(logLines.indexOf(done), 0)
        << logLines.filter(QStringLiteral("op_done")).join('\n').toStdString();
    EXPECT_EQ(handler.events.last(), QStringLiteral("aborted")) << handler.events.join(' ').toStdString();
    EXPECT_EQ(handler.count(QStringLiteral("failed")), 0);
    EXPECT_EQ(handler.count(QStringLiteral("completed")), 0);
    // Proves that the copy really was cut short. It also holds when no partial file is left, since
    // the size of an absent file is 0.
    EXPECT_LT(QFileInfo(local(QStringLiteral("big"))).size(), 4 * 1024 * 1024);
}

TEST_F(CopyFrom, DroppedConnectionThrowsDisconnected)
{
    // 200,000 bytes lie well inside the 4 MiB file, so the connection breaks in the middle of the
    // transfer.
    s.server.set_faults(QStringLiteral("drop-after=200000\n"));
    s.create_connected();
    const fs::VtfsFileSystemException e = thrown([&] { copy({u"big"}); });
    EXPECT_TRUE(e.disconnected());
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connection error or starting operation was failed.\n\n"
                                                      "Connection is unavailable.")))
        << e.message().toStdString();
    // A lost connection is told to the handler as "disconnected" in place of "failed", and the
    // caller gets the exception in addition.
    EXPECT_EQ(handler.events.last(), QStringLiteral("disconnected"));
    EXPECT_EQ(handler.count(QStringLiteral("failed")), 0);
}

TEST(FacadeRealProxy, EveryCallFailsOnceTheClientIsGone)
{
    REQUIRE_PROXY();
    RealSession s;
    s.create_connected();
    // Takes the proxy client away from a connected facade, the state in which the calls below must
    // fail in a defined way instead of using a null object.
    s.facade->discard_proxy_client();
    RecordingTransferHandler handler;
    Listing listing;
    const std::vector<std::function<void()>> calls = {
        [&] { s.facade->connect(&s.connection); },
        [&] { s.facade->close(); },
        [&] { s.facade->read_workdir(); },
        [&] { s.facade->get_workdir(); },
        [&] { s.facade->list_files_ex(u"", listing.files, listing.links, false, false, false); },
        [&] { s.facade->copy_from({u"a"}, u"/tmp", fs::VtfsZrpTransferOptions(), &handler); },
        [&] { s.facade->notify_speed_limit(0, u"Unlimited"); },
        [&] { s.facade->get_cipher_name(); },
        [&] { s.facade->get_server_key_algorithm(); },
        [&] { s.facade->get_server_key_fingerprint(); },
    };
    for (const auto& call : calls) {
        const fs::VtfsFileSystemException e = thrown(call);
        EXPECT_STREQ(e.what(), "Illegal state (zrp terminal proxy object is null).");
        // The flag stays false: this is misuse of the facade, not a connection lost on the way.
        EXPECT_FALSE(e.disconnected());
    }
    // copy_from told its handler before rethrowing.
    EXPECT_EQ(handler.events, QStringList{QStringLiteral("failed")});
}

// A proxy that ends at once (here an executable that exits) fails the
// creation as soon as it has ended, not after the 30 s pipe wait.
TEST(FacadeRealProxy, ProxyEndingAtOnceFailsTheCreationPromptly)
{
    RealSession s;
    QString password;
    QFile key;
    s.configuration.just_connect(s.server.settings, QStringLiteral("files.example.com"), QString(), password, key);
    // Taken after the session has been set up, so the time measured is that of create() alone.
    const auto start = std::chrono::steady_clock::now();
    const fs::VtfsFileSystemException e = thrown([&] {
        fs::VtfsZrpFileSystem::create(u"/bin/true", u"VormelTessalyDownloader", u"Tessaly_Downloader",
                                      &s.configuration, &s.session_handler);
    });
    EXPECT_TRUE(e.message().contains(QStringLiteral("Pipe open failed (3)."))) << e.message().toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A worker stuck on a stopped proxy (SIGSTOP) leaves the facade once the
// link is cut: its call fails as disconnected, and the proxy is gone.
TEST(FacadeRealProxy, CutLinkReleasesAWorkerWaitingForAStoppedProxy)
{
    RealSession s;
    s.create_connected();
    const pid_t proxy = s.facade->proxy_pid();
    // A value of 0 or below must not reach kill(): 0 would stop the test's own process group and
    // -1 every process it may signal.
    ASSERT_GT(proxy, 0);
    ::kill(proxy, SIGSTOP);
    // Carries the worker's result to the test with a time limit, which a bare join() could not
    // give. False means that the call returned normally.
    std::promise<bool> outcome;
    std::thread worker([&] {
        try {
            s.facade->read_workdir();
            outcome.set_value(false);
        } catch (const fs::VtfsFileSystemException& e) {
            outcome.set_value(e.disconnected());
        }
    });
    std::future<bool> ended = outcome.get_future();
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);  // it does wait
    // Called from the test's thread while the worker is still inside read_workdir(), so cutting
    // the link must not wait for the running call to end.
    EXPECT_TRUE(s.facade->cut_link());
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The worker saw an exception with the disconnected flag set, not a normal return or some
    // other failure.
    EXPECT_TRUE(ended.get());
    worker.join();
    // A stopped process cannot notice the cut link and leave by itself, so it has to be ended from
    // outside and then reaped. The pid was read before the cut for this check.
    EXPECT_TRUE(platform::wait_detached_reaped(proxy, std::chrono::steady_clock::now() + std::chrono::seconds(5)));
}
