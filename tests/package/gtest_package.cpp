// The Debian package as a user meets it: `apt-get install ./….deb`, the
// installed /usr/bin/VormelTessalyDownloader started from a launch URL
// downloads from a server root named in servers.ini, the README's one
// `xdg-mime default` line makes its entry the handler of the links, and
// `apt-get purge` leaves none of its files behind. The machine's package
// state is shared with other work: the package is installed only for the
// test's own steps and purged whatever happens.
#include "support_installed_program.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QString kPackage = QStringLiteral("vormel-tessaly-downloader");
const QString kScheme = QStringLiteral("x-scheme-handler/vormel-tessaly-downloader");
const QString kEntry = QStringLiteral("/usr/share/applications/vormel-tessaly-downloader.desktop");
const QString kMimeCache = QStringLiteral("/usr/share/applications/mimeinfo.cache");

QProcessEnvironment apt_env()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DEBIAN_FRONTEND", "noninteractive");
    return env;
}

bool installed()
{
    QString status;
    vtdlTestRun("dpkg-query", {"-W", "-f=${Status}", kPackage}, apt_env(), &status);
    return status.contains("install ok installed");
}

int apt_get(const QStringList& args, QString* output)
{
    // Another apt run on the machine holds the lock for a while at most.
    return vtdlTestRun("apt-get", QStringList{"-y", "-q", "-o", "DPkg::Lock::Timeout=300"} + args, apt_env(), output,
                       QString(), 600000);
}

// Purges the package when the test ends early, so that it is never left
// installed.
struct PurgeOnExit {
    bool armed = true;
    ~PurgeOnExit()
    {
        if (armed && installed())
            apt_get({"purge", kPackage}, nullptr);
    }
};

QString package_file()
{
    const QStringList debs =
        QDir(QStringLiteral(VTDL_PACKAGE_DIR)).entryList({kPackage + "_*.deb"}, QDir::Files, QDir::Name);
    return debs.isEmpty() ? QString() : QStringLiteral(VTDL_PACKAGE_DIR "/") + debs.last();
}

TEST(Package, InstallRunRegisterAndPurge)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a package needs root (CI runs as root)";
    if (QStandardPaths::findExecutable("apt-get").isEmpty() || QStandardPaths::findExecutable("dpkg").isEmpty())
        GTEST_SKIP() << "apt-get and dpkg are needed to install the package";
    const QString deb = package_file();
    if (deb.isEmpty())
        GTEST_SKIP() << "no package in " VTDL_PACKAGE_DIR ": scripts/build-package " VTDL_PACKAGE_DIR
                        " builds it (scripts/test does, before the tests)";
    if (installed())
        GTEST_SKIP() << "the package is installed on this machine already; the test leaves an installation "
                        "it did not make alone";
    for (const char* tool : {"xdg-mime", "xdotool", "Xvfb"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " missing (scripts/setup installs it)";

    QString out;
    PurgeOnExit purge;
    ASSERT_EQ(apt_get({"install", "--no-install-recommends", deb}, &out), 0) << out.toStdString();
    ASSERT_TRUE(installed());
    ASSERT_EQ(vtdlTestRun("dpkg", {"-L", kPackage}, apt_env(), &out), 0) << out.toStdString();
    const QStringList listed = out.split('\n', Qt::SkipEmptyParts);
    for (const QString& path : {QStringLiteral("/usr/bin/VormelTessalyDownloader"),
                                QStringLiteral("/usr/lib/vormel-tessaly-downloader/VormelTessalyDownloader"),
                                QStringLiteral("/usr/lib/vormel-tessaly-downloader/zrp-terminal-proxy"),
                                QStringLiteral("/usr/lib/vormel-tessaly-downloader/i18n/vtdl_ja.qm"), kEntry,
                                QStringLiteral("/usr/share/icons/hicolor/scalable/apps/vormel-tessaly-downloader.svg"),
                                QStringLiteral("/usr/share/metainfo/org.example.vormel_tessaly_downloader.metainfo.xml")})
        EXPECT_TRUE(listed.contains(path) && QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(vtdlTestFileBytes(kEntry).contains("\nExec=/usr/bin/VormelTessalyDownloader %u\n"));
    // desktop-file-utils' trigger refreshed the desktop database.
    const bool have_database = !QStandardPaths::findExecutable("update-desktop-database").isEmpty();
    if (have_database) {
        EXPECT_TRUE(vtdlTestFileBytes(kMimeCache).contains((kScheme + "=vormel-tessaly-downloader.desktop").toUtf8()));
    }

    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString home = scratch.path() + "/home";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.remove("XDG_DATA_DIRS");
    env.remove("VTDL_INSTALL_DIR");
    env.remove("ZRP_SERVER_ROOT");
    QDir().mkpath(home + "/.config/zrp-terminal-proxy");

    // The README's step for a user, then the check it gives.
    ASSERT_EQ(vtdlTestRun("xdg-mime", {"default", "vormel-tessaly-downloader.desktop", kScheme}, env, &out), 0)
        << out.toStdString();
    ASSERT_EQ(vtdlTestRun("xdg-mime", {"query", "default", kScheme}, env, &out), 0) << out.toStdString();
    EXPECT_EQ(out.trimmed(), QStringLiteral("vormel-tessaly-downloader.desktop"));

    // The server root as the README tells the proxy about it.
    const VtdlTestSession session = VtdlTestSession::demoLike();
    ASSERT_TRUE(session.write(scratch.path() + "/server-root", "demo-session"));
    {
        QFile ini(home + "/.config/zrp-terminal-proxy/servers.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[localhost]\nroot=" + QFile::encodeName(scratch.path()) + "/server-root\n");
    }
    VtdlTestXServer x;
    ASSERT_FALSE(x.display.isEmpty()) << "no X server could be started (Xvfb)";
    const QString failure = vtdlTestDownloadThroughFolderDialog(
        "/usr/bin/VormelTessalyDownloader",
        "vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Flocalhost%3A874&sessionId=demo-session&logLevel=debug",
        env, x.display, home + "/.local/share/VormelTessalyDownloader/VormelTessalyDownloader.log");
    EXPECT_EQ(failure, QString()) << failure.toStdString();
    EXPECT_EQ(session.compare(home), QString());

    ASSERT_EQ(apt_get({"purge", kPackage}, &out), 0) << out.toStdString();
    purge.armed = false;
    EXPECT_FALSE(installed());
    for (const QString& path : listed) {
        const QFileInfo left(path);
        // Folders such as /usr/share stay for the other packages; the
        // package's own folders and every file go.
        if (left.isDir() && !left.isSymLink() && !path.contains(kPackage))
            continue;
        EXPECT_FALSE(left.exists() || left.isSymLink()) << path.toStdString() << " left after purge";
    }
    if (have_database) {
        EXPECT_FALSE(vtdlTestFileBytes(kMimeCache).contains("vormel-tessaly-downloader.desktop"));
    }
}

}  // namespace
