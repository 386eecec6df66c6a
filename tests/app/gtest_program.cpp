// The staged program run as a child process with its own home: exit codes,
// log file lines, the second instance and the log folder.
#include "platform/log_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An accepted launch opens the window and connects; with no server known to
// the proxy the connect fails and its warning box waits for the user. The
// box's info line is where these tests stop the program.
const char* const kConnectFailedBox = "vtdl::dl::dl_conn_dlg::on_finished msg_box title ";
const char* const kConnectFailedEnglish =
    "vtdl::dl::dl_conn_dlg::on_finished msg_box title Connect failed text Connecting to the server was failed.";
// The exit code given to a program that the test stopped at its marker.
constexpr int kStoppedAtMarker = -4;

struct Outcome {
    int exit_code = -2;
    QByteArray log;  // "<none>" when no log file was written
    QByteArray err;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        data_home_ = home_.filePath("data");
        log_path_ = data_home_ + "/VormelTessalyDownloader/VormelTessalyDownloader.log";
    }

    // Runs the program to its end, or, for an accepted launch, until its log
    // (or its standard error, without a log file) shows the connect result.
    Outcome run(const QStringList& arguments)
    {
        const QString program = QStringLiteral(VTDL_STAGED_PROGRAM);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_DATA_HOME", data_home_);
        env.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ZRP_SERVER_ROOT");
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        Outcome result;
        QElapsedTimer clock;
        clock.start();
        bool stopped = false;
        while (!process.waitForFinished(50)) {
            result.err += process.readAllStandardError();
            if (read_log().contains(kConnectFailedBox) || result.err.contains(kConnectFailedBox)) {
                process.kill();
                process.waitForFinished();
                stopped = true;
                break;
            }
            if (clock.elapsed() > 30000) {
                ADD_FAILURE() << "did not end: " << program.toStdString();
                process.kill();
                process.waitForFinished();
                return result;
            }
        }
        result.exit_code = stopped ? kStoppedAtMarker
                                   : (process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3);
        result.err += process.readAllStandardError();
        result.log = read_log();
        QFile::remove(log_path_);
        return result;
    }

    // The program's own lines, without the warnings of Qt's offscreen
    // platform (it has no system tray, no size hints).
    static QByteArray own_lines(const QByteArray& log)
    {
        if (log == "<none>")
            return log;
        QByteArray kept;
        for (const QByteArray& line : log.split('\n'))
            if (line.startsWith("vtdl::"))
                kept += line + '\n';
        return kept;
    }

    QByteArray read_log() const
    {
        QFile file(log_path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    QTemporaryDir home_;
    QString data_home_;
    QString log_path_;
};

struct Case {
    const char* name;
    QStringList arguments;
    int exit_code;
    QByteArray log;
};

TEST_F(Program, ExitCodesAndLogLines)
{
    const QByteArray secret = "Qx7-session-secret";
    const QString ok = "vormel-tessaly-downloader://x/?url=tcp%3A%2F%2Fserver.example%3A874&sessionId=" + secret;
    const Case cases[] = {
        {"no argument", {}, 255, "vtdl::main Insufficient arguments \n"},
        {"not a url", {"vormel-tessaly-downloader://[::1/?url=a&sessionId=" + secret}, 255,
         "vtdl::main Given argument is not URL \n"},
        {"wrong scheme", {"https://x/?url=tcp%3A%2F%2Fh&sessionId=" + secret}, 255,
         "vtdl::main Given url not a scheme of 'vormel-tessaly-downloader' \n"},
        {"no query", {"vormel-tessaly-downloader://x/" + secret}, 255, "vtdl::main Given url do not have any query \n"},
        {"no url", {"vormel-tessaly-downloader:?sessionId=" + secret}, 255,
         "vtdl::main Given url query dose not include 'url' \n"},
        {"ftp server", {"vormel-tessaly-downloader:?url=ftp%3A%2F%2Fh&sessionId=" + secret}, 255, ""},
        {"bad server port", {"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh%3A70000&sessionId=" + secret}, 255, ""},
        {"no sessionId", {"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh"}, 255,
         "vtdl::main Given url query dose not include 'sessionId' \n"},
        {"accepted", {ok}, kStoppedAtMarker, QByteArray(kConnectFailedEnglish) + "\n"},
        {"further arguments ignored", {ok, "--version", "; rm -rf ~"}, kStoppedAtMarker,
         QByteArray(kConnectFailedEnglish) + "\n"},
        {"table style", {ok + "&progressStyle=table&speed=2M&speedPresets=1M,5M"}, kStoppedAtMarker,
         QByteArray(kConnectFailedEnglish) + "\n"},
        {"control characters", {ok + "&logLevel=%00%01%1B%5B2J&speed=%0A%0D&speedPresets=%E2%80%AE,%FF"},
         kStoppedAtMarker, QByteArray(kConnectFailedEnglish) + "\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name << "\n" << r.err.toStdString();
        EXPECT_EQ(own_lines(r.log), c.log) << c.name;
        EXPECT_FALSE(r.log.contains(secret) || r.err.contains(secret)) << c.name;
    }
}

TEST_F(Program, DebugLevelLogsEveryLineAndKeepsAppending)
{
    const QString url = "vormel-tessaly-downloader:?url=romt%3A%2F%2Fh&sessionId=sid-not-logged&logLevel=DEBUG&speed=2M";
    QDir().mkpath(data_home_ + "/VormelTessalyDownloader");
    {
        QFile file(log_path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("line of an earlier run\n");
    }
    const Outcome r = run({url});
    EXPECT_EQ(r.exit_code, kStoppedAtMarker) << r.err.toStdString();
    EXPECT_TRUE(r.log.startsWith("line of an earlier run\n"
                                 "vtdl::main translation not found, English texts are shown.\n"))
        << r.log.toStdString();
    // The steps of the window and of the proxy client are logged on the way.
    for (const char* line : {"vtdl::downloader::downloader ...", "vtdl::downloader::setup_to_connect done.",
                             "vtdl::seqop::openop::exec ...",
                             kConnectFailedEnglish})
        EXPECT_TRUE(r.log.contains(line)) << line;
    EXPECT_FALSE(r.log.contains("sid-not-logged"));
    // The folder and application name line precedes the log file.
    EXPECT_TRUE(r.err.contains("dir " + data_home_.toUtf8() + "/VormelTessalyDownloader, app_name VormelTessalyDownloader"))
        << r.err.toStdString();
}

TEST_F(Program, JapaneseTranslationLoadedFromInstallationFolder)
{
    const Outcome r = run({"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s&logLevel=debug&locale=JA"});
    EXPECT_EQ(r.exit_code, kStoppedAtMarker);
    const QString qm = QFileInfo(QStringLiteral(VTDL_STAGED_PROGRAM)).absolutePath() + "/i18n/vtdl_ja.qm";
    EXPECT_TRUE(r.log.startsWith("vtdl::main translation " + qm.toUtf8() + " loaded.\n")) << r.log.toStdString();
}

TEST_F(Program, SecondInstanceWritesNoLogFile)
{
    QDir().mkpath(data_home_ + "/VormelTessalyDownloader");
    // This test process plays the first instance and holds the file.
    const int fd = platform::open_locked_append(QFile::encodeName(log_path_).toStdString());
    ASSERT_GE(fd, 0);
    const Outcome r = run({"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s"});
    ::close(fd);
    EXPECT_EQ(r.exit_code, kStoppedAtMarker);
    EXPECT_EQ(r.log, "");
    // Without a file the messages keep going to Qt's default output.
    EXPECT_TRUE(r.err.contains(kConnectFailedEnglish)) << r.err.toStdString();
}

TEST_F(Program, MissingFolderCreatedWithParents)
{
    data_home_ = home_.filePath("deep/er/data");
    log_path_ = data_home_ + "/VormelTessalyDownloader/VormelTessalyDownloader.log";
    const Outcome r = run({"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s"});
    EXPECT_EQ(r.exit_code, kStoppedAtMarker);
    EXPECT_EQ(own_lines(r.log), QByteArray(kConnectFailedEnglish) + "\n");
}

TEST_F(Program, UnusableLogFolderLeavesDefaultOutput)
{
    QFile blocker(home_.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Outcome r = run({"vormel-tessaly-downloader:?sessionId=s"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.log, "<none>");
    EXPECT_TRUE(r.err.contains("vtdl::main Given url query dose not include 'url' "));
}

}  // namespace
