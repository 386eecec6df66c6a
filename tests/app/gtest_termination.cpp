// The program ended from outside (SIGTERM, SIGINT, SIGHUP) while it
// downloads: it ends through its own teardown with 128 + the signal's
// number and leaves no proxy behind; a second signal ends it at once.
#include "support_child_processes.h"
#include "support_installed_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Signals the staged program in the middle of a real download and checks how it and its proxy end.
// One X server is shared by all cases, and each case has its own home and server root in a scratch
// folder. The order matters: the folder dialog is answered, the log has to show that the listing
// is done, and the proxy's process ID is noted before the signal goes out. Exit code, partial file
// and log are judged only after the program has ended.
const QString kProxy = QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy");
const QString kBigFile = QStringLiteral("slow/big.bin");
constexpr qsizetype kBigSize = 24 * 1024 * 1024;

struct Case {
    const char* name;
    int signal_number;
    bool twice;  // a second signal right after the first
};

// GoogleTest finds this by its name and prints the case with it; otherwise it would dump the bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class Termination : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        // Without xdotool the pointer stays null, which the test takes as its cue to skip.
        if (!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            x_server_ = new VtdlTestXServer();
    }
    static void TearDownTestSuite()
    {
        delete x_server_;
        x_server_ = nullptr;
    }
    static VtdlTestXServer* x_server_;
};

VtdlTestXServer* Termination::x_server_ = nullptr;

VtdlTestSession slow_session()
{
    QByteArray big(kBigSize, 0);
    // The low byte of the product is kept: 7, 138, 13 and so on. As 131 is odd, all 256 values
    // occur before the pattern repeats.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 + 7);
    VtdlTestSession session;
    session.files = {{QStringLiteral("first.txt"), "first\n"}, {kBigFile, big}};
    return session;
}

TEST_P(Termination, EndsThroughTheTeardownWithoutLeavingTheProxy)
{
    if (!x_server_)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    if (x_server_->display.isEmpty())
        GTEST_SKIP() << "no X server could be started (Xvfb)";
    const Case c = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(slow_session().write(scratch.path() + "/root", "term-1"));
    const QString home = scratch.path() + "/home";
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("ZRP_SERVER_ROOT", scratch.path() + "/root");
    const QString log = home + "/data/VormelTessalyDownloader/VormelTessalyDownloader.log";

    QProcess program;
    vtdlTestStartOnDisplay(program, QStringLiteral(VTDL_STAGED_PROGRAM),
                           "vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Flocalhost%3A874&sessionId=term-1"
                           "&logLevel=debug&speed=1M",
                           env, x_server_->display);
    const QString failure = vtdlTestAnswerFolderDialog(program, x_server_->display, log);
    ASSERT_EQ(failure, QString()) << failure.toStdString();
    ASSERT_TRUE(vtdlTestWaitUntil(
        [&] { return vtdlTestFileBytes(log).contains("vtdl::downloader::on_dl_listed done."); }, 30000))
        << vtdlTestFileBytes(log).right(3000).toStdString();
    const pid_t pid = static_cast<pid_t>(program.processId());
    // Collected while the program is alive: once it has ended, a surviving proxy has another
    // parent and could not be found as its child.
    const std::set<pid_t> proxies = vtdlTestChildProcesses(pid, kProxy);
    ASSERT_EQ(proxies.size(), 1u) << "the proxy of the download";

    ::kill(pid, c.signal_number);
    if (c.twice)
        ::kill(pid, c.signal_number);
    QElapsedTimer clock;
    clock.start();
    const bool ended = program.waitForFinished(10000);
    // Killed before the assertion, which leaves the test at once on failure.
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running 10 s after the signal\n" << vtdlTestFileBytes(log).right(3000).toStdString();
    // A process killed by a signal's default action counts as CrashExit, so NormalExit shows that
    // the program handled the signal and exited itself, for example with 143 for SIGTERM (15).
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + c.signal_number);
    EXPECT_TRUE(vtdlTestWaitUntil([&] { return !vtdlTestProcessRunning(*proxies.begin()); }, 2000))
        << "the proxy outlived the program";
    // Cut short: the signal came during the download, not after it.
    EXPECT_LT(QFileInfo(home + "/" + kBigFile).size(), kBigSize);
    const QByteArray text = vtdlTestFileBytes(log);
    EXPECT_TRUE(text.contains("vtdl::main signal " + QByteArray::number(c.signal_number) + " received."));
    // After a second signal the program may end before its teardown is logged.
    if (!c.twice) {
        EXPECT_TRUE(text.contains("vtdl::downloader::teardown done.")) << text.right(3000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Termination,
                         ::testing::Values(Case{"term", SIGTERM, false}, Case{"int", SIGINT, false},
                                           Case{"hup", SIGHUP, false}, Case{"term_twice", SIGTERM, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
