// `cmake --install` into a scratch root: the layout of the installation
// folder, the link in bin/, and the installed program finding its files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Install, LayoutAndInstalledProgram)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", root.path());
    install.setProcessEnvironment(env);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VTDL_CMAKE_COMMAND), {"--install", QStringLiteral(VTDL_BINARY_DIR)});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString dir = root.path() + QStringLiteral(VTDL_INSTALL_DIR_VALUE);
    const QString program = dir + "/VormelTessalyDownloader";
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(dir + "/i18n/vtdl_ja.qm"));
    if (QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy"))) {
        EXPECT_TRUE(QFileInfo(dir + "/zrp-terminal-proxy").isExecutable());
    }
    const QFileInfo link(root.path() + QStringLiteral(VTDL_BIN_DIR_VALUE "/VormelTessalyDownloader"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), QStringLiteral(VTDL_INSTALL_DIR_VALUE "/VormelTessalyDownloader"));

    // The installed copy carries the installation folder; under a scratch
    // root the environment variable points it there.
    QTemporaryDir home;
    QProcess run;
    QProcessEnvironment run_env = QProcessEnvironment::systemEnvironment();
    run_env.insert("HOME", home.path());
    run_env.insert("XDG_DATA_HOME", home.path());
    run_env.insert("QT_QPA_PLATFORM", "offscreen");
    run_env.insert("VTDL_INSTALL_DIR", dir);
    run.setProcessEnvironment(run_env);
    run.start(program, {"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s&locale=ja&logLevel=debug"});
    // It runs until the user answers its window; the test stops it once the
    // proxy of the installed folder has been started and asked to connect.
    QFile log(home.filePath("VormelTessalyDownloader/VormelTessalyDownloader.log"));
    QByteArray text;
    for (int waited = 0; waited < 30000 && !text.contains("vtdl::seqop::openop::exec ..."); waited += 50) {
        run.waitForFinished(50);
        if (log.open(QIODevice::ReadOnly)) {
            text = log.readAll();
            log.close();
        }
    }
    EXPECT_EQ(run.state(), QProcess::Running);
    run.kill();
    run.waitForFinished();
    EXPECT_TRUE(text.startsWith("vtdl::main translation " + QFile::encodeName(dir) + "/i18n/vtdl_ja.qm loaded.\n"));
    EXPECT_TRUE(text.contains("vtdl::seqop::openop::exec ...")) << text.toStdString();
}

}  // namespace
