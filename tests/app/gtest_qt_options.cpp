// The staged program started with launch URLs that look like Qt's own
// options: Qt never sees them, so they reach the launch-URL check unchanged
// and are refused by its rules.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exit_code = -2;
    QByteArray log;
    QByteArray err;
};

Outcome run_program(const QStringList& arguments)
{
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VTDL_STAGED_PROGRAM), arguments);
    Outcome outcome;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "did not end";
        return outcome;
    }
    outcome.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    outcome.err = process.readAllStandardError();
    QFile log(home.filePath("data/VormelTessalyDownloader/VormelTessalyDownloader.log"));
    if (log.open(QIODevice::ReadOnly))
        outcome.log = log.readAll();
    return outcome;
}

const char* const kNotOurScheme = "vtdl::main Given url not a scheme of 'vormel-tessaly-downloader' \n";

TEST(QtOptions, AnOptionAsLaunchUrlIsRefusedAsAUrl)
{
    // Qt would take each of these itself (and -reverse would leave no
    // argument at all), or fail to start on the missing value.
    const char* const not_url = "vtdl::main Given argument is not URL \n";
    const struct {
        const char* argument;
        const char* refusal;
    } cases[] = {
        {"-platform", kNotOurScheme},      {"-reverse", kNotOurScheme},
        {"--reverse", kNotOurScheme},      {"-style=windows", kNotOurScheme},
        {"-style", kNotOurScheme},         {"-session=abc", kNotOurScheme},
        {"-stylesheet=/etc/passwd", kNotOurScheme}, {"-widgetcount", kNotOurScheme},
        {"-platformpluginpath", kNotOurScheme},     {"-nograb", kNotOurScheme},
        // A colon before any slash: no scheme can start with "-".
        {"-qmljsdebugger=port:4000", not_url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const Outcome outcome = run_program({QString::fromLatin1(c.argument)});
        EXPECT_EQ(outcome.exit_code, 255) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.log.contains(c.refusal)) << outcome.log.toStdString();
        EXPECT_FALSE(outcome.log.contains("Insufficient arguments"));
        EXPECT_FALSE(outcome.err.contains("Widgets left")) << "-widgetcount was obeyed";
    }
}

// Arguments after the launch URL are ignored, by the program and by Qt: a
// platform named there would make Qt give up before the program could run.
TEST(QtOptions, OptionsAfterTheUrlDoNotReachQt)
{
    const Outcome outcome =
        run_program({"vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Fhost", "-platform", "no-such-platform"});
    EXPECT_EQ(outcome.exit_code, 255) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.log.contains("vtdl::main Given url query dose not include 'sessionId' \n"))
        << outcome.log.toStdString();
    EXPECT_FALSE(outcome.err.contains("no-such-platform")) << outcome.err.toStdString();
}

}  // namespace
