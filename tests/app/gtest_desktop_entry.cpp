// The installed desktop integration: the entry, icon and metainfo pass the
// freedesktop validators, and the launch URL of any web page reaches the
// program as one unchanged argument - by the Exec rules of the desktop entry
// specification, through `gio launch` and through `xdg-open` after the
// documented `xdg-mime default` step (the last two into a recording stub).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support_installed_program.h"
#include <stdexcept>

namespace {

const QString kDesktopName = QStringLiteral("vormel-tessaly-downloader.desktop");
const QString kScheme = QStringLiteral("x-scheme-handler/vormel-tessaly-downloader");

// Installs the build into a scratch root once for all tests.
class InstalledRoot {
public:
    static InstalledRoot& get()
    {
        static InstalledRoot root;
        return root;
    }
    QString path(const QString& below_prefix) const
    {
        return dir_.path() + QStringLiteral(VTDL_INSTALL_PREFIX_VALUE "/") + below_prefix;
    }
    // The scratch root the files were installed below (DESTDIR).
    QString destdir() const { return dir_.path(); }
    bool ok = false;
    QString output;

private:
    InstalledRoot()
    {
        QProcess install;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", dir_.path());
        install.setProcessEnvironment(env);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VTDL_CMAKE_COMMAND), {"--install", QStringLiteral(VTDL_BINARY_DIR)});
        ok = install.waitForFinished(120000) && install.exitStatus() == QProcess::NormalExit &&
             install.exitCode() == 0;
        output = QString::fromLocal8Bit(install.readAll());
    }
    QTemporaryDir dir_;
};

// The value of `key` in the [Desktop Entry] group, as written.
QString entry_value(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool in_group = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('['))
            in_group = line == QLatin1String("[Desktop Entry]");
        else if (in_group && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// The Exec value expanded as the desktop entry specification defines it:
// string escapes first, then the quoting rules split the arguments, then a
// %u argument becomes the URL (one argument) and %% a percent sign. Throws
// on anything the specification forbids.
QStringList expand_exec(const QString& value, const QString& url)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == 's' ? QChar(' ') : next == 'n' ? QChar('\n') : next == 't' ? QChar('\t')
              : next == 'r' ? QChar('\r') : next;
    }
    struct Arg {
        QString text;
        bool quoted = false;
    };
    QList<Arg> args;
    Arg current;
    bool in_quotes = false;
    bool have = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_quotes) {
            if (c == '"') {
                in_quotes = false;
            } else if (c == '\\' && i + 1 < text.size() && QStringLiteral("\"`$\\").contains(text[i + 1])) {
                current.text += text[++i];
            } else {
                if (QStringLiteral("`$\\").contains(c))
                    throw std::runtime_error("unescaped reserved character inside quotes");
                current.text += c;
            }
        } else if (c == ' ') {
            if (have)
                args << current;
            current = Arg();
            have = false;
        } else if (c == '"') {
            in_quotes = current.quoted = have = true;
        } else {
            if (QStringLiteral("\t\n\"'\\><~|&;$*?#()`").contains(c))
                throw std::runtime_error("reserved character outside quotes");
            current.text += c;
            have = true;
        }
    }
    if (in_quotes)
        throw std::runtime_error("unterminated quote");
    if (have)
        args << current;
    QStringList argv;
    for (const Arg& arg : args) {
        if (!arg.quoted && arg.text == QLatin1String("%u")) {
            argv << url;
            continue;
        }
        QString out;
        for (qsizetype i = 0; i < arg.text.size(); ++i) {
            if (arg.text[i] != '%') {
                out += arg.text[i];
            } else if (i + 1 < arg.text.size() && arg.text[i + 1] == '%') {
                out += '%';
                ++i;
            } else {
                throw std::runtime_error("field code inside an argument");
            }
        }
        argv << out;
    }
    return argv;
}

// Launch URLs as any web page could write them.
QStringList hostile_urls()
{
    const QString base = QStringLiteral("vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Fhost&sessionId=");
    return {
        base + "a b  c",
        base + "a\"b'c\"",
        base + "x;touch MARKER;$(touch MARKER)",
        base + "`touch MARKER`",
        base + "line1\nline2",
        base + "%u%%20%f %U %i %c %k",
        base + "back\\slash\\\\ \\n",
        base + "$HOME${PATH}",
        base + "x > MARKER | cat < /etc/passwd &",
    };
}

QString stub_script(const QString& dir)
{
    const QString path = dir + "/record-args";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n: > \"$0.args\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$0.args\"; done\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

QStringList recorded_args(const QString& stub)
{
    QFile f(stub + ".args");
    if (!f.open(QIODevice::ReadOnly))
        return {"<not run>"};
    QStringList args;
    const QList<QByteArray> parts = f.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        args << QString::fromUtf8(parts[i]);
    QFile::remove(stub + ".args");
    return args;
}

// A copy of the installed entry whose program is the stub: everything after
// the program (the " %u") is what the desktop gets from us.
QString stub_entry(const QString& installed, const QString& stub, const QString& dir)
{
    QFile in(installed);
    in.open(QIODevice::ReadOnly);
    QString text = QString::fromUtf8(in.readAll());
    const QString exec = entry_value(installed, "Exec");
    const QString program = exec.section(' ', 0, 0);
    text.replace("Exec=" + program, "Exec=" + stub);
    text.replace(QRegularExpression("\nTryExec=[^\n]*"), QString());
    const QString path = dir + '/' + kDesktopName;
    QDir().mkpath(dir);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(text.toUtf8());
    return path;
}

int run(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* output = nullptr,
        const QString& working_dir = QString())
{
    // A shell that ran a command from the URL would leave MARKER in working_dir.
    return vtdlTestRun(program, args, env, output, working_dir);
}

class DesktopEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InstalledRoot::get().ok) << InstalledRoot::get().output.toStdString();
        desktop_ = InstalledRoot::get().path("share/applications/" + kDesktopName);
        ASSERT_TRUE(QFileInfo::exists(desktop_));
        ASSERT_TRUE(scratch_.isValid());
        marker_ = scratch_.path() + "/MARKER";
    }
    QString desktop_;
    QTemporaryDir scratch_;
    QString marker_;
};

TEST_F(DesktopEntry, InstalledFilesPassTheValidators)
{
    const InstalledRoot& root = InstalledRoot::get();
    const QString metainfo = root.path("share/metainfo/org.example.vormel_tessaly_downloader.metainfo.xml");
    const QString icon = root.path("share/icons/hicolor/scalable/apps/vormel-tessaly-downloader.svg");
    ASSERT_TRUE(QFileInfo::exists(metainfo));
    QFile installed_icon(icon);
    QFile source_icon(QStringLiteral(VTDL_SOURCE_DIR "/resources/icons/Application.svg"));
    ASSERT_TRUE(installed_icon.open(QIODevice::ReadOnly) && source_icon.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed_icon.readAll(), source_icon.readAll());

    EXPECT_EQ(entry_value(desktop_, "MimeType"), kScheme + ';');
    EXPECT_EQ(entry_value(desktop_, "Icon"), QStringLiteral("vormel-tessaly-downloader"));
    EXPECT_EQ(entry_value(desktop_, "Exec"), QStringLiteral(VTDL_BIN_DIR_VALUE "/VormelTessalyDownloader %u"));

    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    const QString appstream = QStandardPaths::findExecutable("appstreamcli");
    if (validate.isEmpty() || appstream.isEmpty())
        GTEST_SKIP() << "desktop-file-validate or appstreamcli missing (scripts/setup installs them)";
    QString out;
    EXPECT_EQ(run(validate, {desktop_}, env, &out), 0) << out.toStdString();
    EXPECT_EQ(run(appstream, {"validate", "--no-net", metainfo}, env, &out), 0) << out.toStdString();
}

// Every URL, whatever it holds, becomes the program's one argument; so do
// texts that look like Qt's own options.
TEST_F(DesktopEntry, ExecExpansionKeepsTheUrlWhole)
{
    const QString exec = entry_value(desktop_, "Exec");
    QStringList urls = hostile_urls();
    urls << "-platform" << "--reverse" << "-style=windows" << "-session=x" << "-stylesheet=/etc/passwd" << "";
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        const QStringList argv = expand_exec(exec, url);
        EXPECT_EQ(argv, (QStringList{QStringLiteral(VTDL_BIN_DIR_VALUE "/VormelTessalyDownloader"), url}));
    }
    // The rules themselves, on the forms a quoted path would take.
    EXPECT_EQ(expand_exec(R"("/opt/my \\$pre\\"fix\\`x/y%%/bin/p" %u)", "u"),
              (QStringList{"/opt/my $pre\"fix`x/y%/bin/p", "u"}));
    EXPECT_EQ(expand_exec("/bin/p\\s%u", "u"), (QStringList{"/bin/p", "u"}));
    EXPECT_THROW(expand_exec("/bin/p \"%u\"", "u"), std::runtime_error);
    EXPECT_THROW(expand_exec("/bin/p;x %u", "u"), std::runtime_error);
}

TEST_F(DesktopEntry, GioLaunchPassesTheUrlAsOneArgument)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    const QString stub = stub_script(scratch_.path());
    const QString entry = stub_entry(desktop_, stub, scratch_.path() + "/applications");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", scratch_.path());
    for (const QString& url : hostile_urls()) {
        SCOPED_TRACE(url.toStdString());
        QString out;
        EXPECT_EQ(run(gio, {"launch", entry, url}, env, &out, scratch_.path()), 0) << out.toStdString();
        // gio starts the program and returns; wait for the stub's record.
        for (int i = 0; i < 100 && !QFileInfo::exists(stub + ".args"); ++i)
            QThread::msleep(20);
        QThread::msleep(50);
        EXPECT_EQ(recorded_args(stub), QStringList{url});
        EXPECT_FALSE(QFileInfo::exists(marker_));
    }
}

// The documented step, `xdg-mime default`, makes the entry the scheme's
// handler; xdg-open (its generic launcher, without a desktop environment)
// then starts it.
TEST_F(DesktopEntry, XdgOpenAfterXdgMimeDefault)
{
    const QString xdg_open = QStandardPaths::findExecutable("xdg-open");
    const QString xdg_mime = QStandardPaths::findExecutable("xdg-mime");
    if (xdg_open.isEmpty() || xdg_mime.isEmpty())
        GTEST_SKIP() << "xdg-utils is not installed";
    const QString stub = stub_script(scratch_.path());
    stub_entry(desktop_, stub, scratch_.path() + "/data/applications");
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("HOME", scratch_.path());
    env.insert("XDG_DATA_HOME", scratch_.path() + "/data");
    env.insert("XDG_DATA_DIRS", scratch_.path() + "/none");
    env.insert("XDG_CONFIG_HOME", scratch_.path() + "/config");
    // A display name makes xdg-open hand URLs to their scheme handler rather
    // than to a text browser; nothing connects to it.
    env.insert("DISPLAY", ":99");
    QString out;
    ASSERT_EQ(run(xdg_mime, {"default", kDesktopName, kScheme}, env, &out), 0) << out.toStdString();
    ASSERT_EQ(run(xdg_mime, {"query", "default", kScheme}, env, &out), 0);
    ASSERT_EQ(out.trimmed(), kDesktopName);
    for (const QString& url : hostile_urls()) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(run(xdg_open, {url}, env, &out, scratch_.path()), 0) << out.toStdString();
        EXPECT_EQ(recorded_args(stub), QStringList{url});
        EXPECT_FALSE(QFileInfo::exists(marker_));
    }
}

// The installed program, started from its entry with a launch URL on a
// desktop (a private X server), reaches the connect dialog, connects to the
// proxy's server, asks for the folder - answered as a user would, with
// Return - and downloads the prepared files. It is started through the link
// in bin/, as the desktop does, and finds its proxy and translations beside
// the file the link points to.
TEST_F(DesktopEntry, InstalledProgramStartedThroughItsEntryDownloads)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    VtdlTestXServer x;
    if (x.display.isEmpty())
        GTEST_SKIP() << "no X server could be started (Xvfb)";
    const InstalledRoot& root = InstalledRoot::get();
    const QString destdir = root.destdir();

    const VtdlTestSession session = VtdlTestSession::demoLike();
    ASSERT_TRUE(session.write(scratch_.path() + "/root", "desk-1"));
    // The user's home, where the folder dialog opens.
    const QString destination = scratch_.path() + "/home";
    QDir().mkpath(destination);

    // The entry's command line for the link, as the desktop expands it; the
    // program in it is the link in bin/, which points into the installation
    // folder (both below the scratch root here).
    const QString url = QStringLiteral("vormel-tessaly-downloader://launch/?url=tcp%3A%2F%2Flocalhost%3A874"
                                       "&sessionId=desk-1&checkKnownHost=false&logLevel=debug");
    const QStringList argv = expand_exec(entry_value(desktop_, "Exec"), url);
    ASSERT_EQ(argv.size(), 2);
    const QFileInfo link(destdir + argv[0]);
    ASSERT_TRUE(link.isSymLink());
    ASSERT_EQ(link.symLinkTarget(), destdir + QStringLiteral(VTDL_INSTALL_DIR_VALUE "/VormelTessalyDownloader"));

    const QString xdg = scratch_.path() + "/xdg";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", destination);
    env.insert("XDG_DATA_HOME", xdg + "/data");
    env.insert("XDG_CONFIG_HOME", xdg + "/config");
    env.insert("ZRP_SERVER_ROOT", scratch_.path() + "/root");
    env.remove("VTDL_INSTALL_DIR");
    const QString log_path = xdg + "/data/VormelTessalyDownloader/VormelTessalyDownloader.log";
    const QString failure = vtdlTestDownloadThroughFolderDialog(link.filePath(), argv[1], env, x.display, log_path);
    EXPECT_EQ(failure, QString()) << failure.toStdString();
    EXPECT_EQ(session.compare(destination), QString());
}

}  // namespace
