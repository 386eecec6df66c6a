// `cmake --install` into a scratch folder, by `--prefix` given at install time
// and by DESTDIR: every file lands below it in the GNU layout, the link in
// bin/ is relative, the desktop entry names the program where it landed, and
// the installed program finds its proxy and translations beside itself and
// downloads.
#include "support_installed_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

const QString kProgram = QStringLiteral("VormelTessalyDownloader");

struct Installed {
    bool ok = false;
    QString output;
    QStringList paths;  // what cmake named as installed or up to date
};

Installed install(const QStringList& extra, const QString& destdir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DESTDIR");
    if (!destdir.isEmpty())
        env.insert("DESTDIR", destdir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VTDL_CMAKE_COMMAND), QStringList{"--install", QStringLiteral(VTDL_BINARY_DIR)} + extra);
    Installed out;
    out.ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    out.output = QString::fromLocal8Bit(p.readAll());
    static const QRegularExpression line(QStringLiteral("^-- (?:Installing|Up-to-date): (.*)$"),
                                         QRegularExpression::MultilineOption);
    for (auto m = line.globalMatch(out.output); m.hasNext();)
        out.paths << m.next().captured(1);
    return out;
}

// Every file and link below `dir`, relative to it.
QSet<QString> files_below(const QString& dir)
{
    QSet<QString> found;
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir).relativeFilePath(it.next());
    return found;
}

QString entry_exec(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

QProcessEnvironment user_env(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    // The installed program must find its files by itself.
    env.remove("VTDL_INSTALL_DIR");
    return env;
}

TEST(Install, EverythingBelowThePrefixInTheGnuLayout)
{
    const QString bin = QStringLiteral(VTDL_BINDIR_VALUE);
    const QString pkglib = QStringLiteral(VTDL_PKGLIBDIR_VALUE);
    const QString data = QStringLiteral(VTDL_DATADIR_VALUE);
    const QSet<QString> expected = {
        bin + "/" + kProgram,
        pkglib + "/" + kProgram,
        pkglib + "/zrp-terminal-proxy",
        pkglib + "/i18n/vtdl_ja.qm",
        data + "/applications/vormel-tessaly-downloader.desktop",
        data + "/icons/hicolor/scalable/apps/vormel-tessaly-downloader.svg",
        data + "/metainfo/org.example.vormel_tessaly_downloader.metainfo.xml",
    };
    struct Case {
        const char* what;
        bool by_destdir;
    } cases[] = {{"--prefix at install time", false}, {"DESTDIR", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        // The prefix the installed files see, and the folder they land in.
        const QString prefix = c.by_destdir ? QStringLiteral(VTDL_INSTALL_PREFIX_VALUE) : scratch.path() + "/p";
        const QString landed = c.by_destdir ? scratch.path() + prefix : prefix;
        const Installed done = c.by_destdir ? install({}, scratch.path()) : install({"--prefix", prefix}, {});
        ASSERT_TRUE(done.ok) << done.output.toStdString();
        ASSERT_FALSE(done.paths.isEmpty()) << done.output.toStdString();
        for (const QString& path : done.paths)
            EXPECT_TRUE(path.startsWith(landed + "/")) << path.toStdString();
        EXPECT_EQ(files_below(scratch.path()), [&] {
            QSet<QString> below_scratch;
            for (const QString& f : expected)
                below_scratch << QDir(scratch.path()).relativeFilePath(landed + "/" + f);
            return below_scratch;
        }());

        const QFileInfo link(landed + "/" + bin + "/" + kProgram);
        EXPECT_TRUE(link.isSymLink());
        EXPECT_TRUE(std::filesystem::read_symlink(QFile::encodeName(link.filePath()).toStdString()).is_relative());
        EXPECT_EQ(link.symLinkTarget(), landed + "/" + pkglib + "/" + kProgram);
        EXPECT_TRUE(QFileInfo(landed + "/" + pkglib + "/" + kProgram).isExecutable());
        EXPECT_TRUE(QFileInfo(landed + "/" + pkglib + "/zrp-terminal-proxy").isExecutable());
        EXPECT_EQ(entry_exec(landed + "/" + data + "/applications/vormel-tessaly-downloader.desktop"),
                  prefix + "/" + bin + "/" + kProgram + " %u");
    }
}

// The desktop finds a private prefix's entry only in its data folders:
// ~/.local/share (XDG_DATA_HOME) always, any other prefix's share/ once it is
// in XDG_DATA_DIRS. Checked with the README's xdg-mime lines; the system's
// own folders are kept out so that an installed package does not answer.
TEST(Install, PrivatePrefixIsFoundThroughTheDataFolders)
{
    const QString xdg_mime = QStandardPaths::findExecutable("xdg-mime");
    if (xdg_mime.isEmpty())
        GTEST_SKIP() << "xdg-utils is not installed";
    const QString scheme = QStringLiteral("x-scheme-handler/vormel-tessaly-downloader");
    struct Case {
        const char* what;
        const char* prefix;     // below the scratch home
        const char* data_dirs;  // XDG_DATA_DIRS below the scratch home
        bool found;
    } cases[] = {
        {"~/.local", ".local", "none", true},
        {"another prefix, not in XDG_DATA_DIRS", "opt/vtdl", "none", false},
        {"another prefix in XDG_DATA_DIRS", "opt/vtdl", "opt/vtdl/share", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const Installed done = install({"--prefix", home.filePath(c.prefix)}, {});
        ASSERT_TRUE(done.ok) << done.output.toStdString();
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_DIRS", home.filePath(c.data_dirs));
        QString out;
        ASSERT_EQ(vtdlTestRun(xdg_mime, {"default", "vormel-tessaly-downloader.desktop", scheme}, env, &out), 0)
            << out.toStdString();
        vtdlTestRun(xdg_mime, {"query", "default", scheme}, env, &out);
        EXPECT_EQ(out.trimmed(), c.found ? QStringLiteral("vormel-tessaly-downloader.desktop") : QString());
    }
}

// Started through the link of a --prefix install, with nothing pointing it
// at its folder: it loads the translation from beside its executable and
// starts that folder's proxy (it connects and downloads).
TEST(Install, InstalledProgramFindsItsFilesAndDownloads)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString prefix = scratch.path() + "/p";
    const Installed done = install({"--prefix", prefix}, {});
    ASSERT_TRUE(done.ok) << done.output.toStdString();
    const QString program = prefix + "/" + VTDL_BINDIR_VALUE + "/" + kProgram;
    const QString dir = prefix + "/" + VTDL_PKGLIBDIR_VALUE;

    // The translation: a Japanese launch, stopped once it asks to connect.
    {
        const QString home = scratch.path() + "/ja";
        QProcess run;
        QProcessEnvironment env = user_env(home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        run.setProcessEnvironment(env);
        run.start(program, {"vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s&locale=ja&logLevel=debug"});
        ASSERT_TRUE(run.waitForStarted());
        const QString log = home + "/data/VormelTessalyDownloader/VormelTessalyDownloader.log";
        vtdlTestWaitUntil([&] { return vtdlTestFileBytes(log).contains("vtdl::seqop::openop::exec ..."); }, 30000);
        EXPECT_FALSE(run.waitForFinished(0)) << "it ended early: " << run.readAll().toStdString();
        run.kill();
        run.waitForFinished();
        const QByteArray text = vtdlTestFileBytes(log);
        EXPECT_TRUE(text.startsWith("vtdl::main translation " + QFile::encodeName(dir) + "/i18n/vtdl_ja.qm loaded.\n"))
            << text.left(300).toStdString();
    }

    // The download, with the folder dialog answered on a private X server.
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    VtdlTestXServer x;
    if (x.display.isEmpty())
        GTEST_SKIP() << "no X server could be started (Xvfb)";
    const VtdlTestSession session = VtdlTestSession::demoLike();
    ASSERT_TRUE(session.write(scratch.path() + "/root", "inst-1"));
    const QString home = scratch.path() + "/home";
    QDir().mkpath(home);
    QProcessEnvironment env = user_env(home);
    env.insert("ZRP_SERVER_ROOT", scratch.path() + "/root");
    const QString failure = vtdlTestDownloadThroughFolderDialog(
        program,
        "vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Flocalhost%3A874&sessionId=inst-1&logLevel=debug",
        env, x.display, home + "/data/VormelTessalyDownloader/VormelTessalyDownloader.log");
    EXPECT_EQ(failure, QString()) << failure.toStdString();
    EXPECT_EQ(session.compare(home), QString());
}

}  // namespace
