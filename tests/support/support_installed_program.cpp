/*
 * Runs a graphical program on a private Xvfb display, answers its folder dialog through xdotool
 * and compares what it saved with what was prepared. Progress is watched from outside:
 * vtdlTestWaitUntil polls the program's log file for fixed lines, or asks xdotool for a window. A
 * download passes through the start on the display, the connect dialog's line in the log, Return
 * in the folder dialog and the completion line in the log. A caller writes a VtdlTestSession under
 * the server root before the run and compares the destination afterwards. The dialog and download
 * steps report failure as text, and an empty string means success.
 */
#include "support_installed_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

VtdlTestXServer::VtdlTestXServer()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    // Xvfb picks a free display itself and names it on standard output.
    process_.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    QByteArray number;
    vtdlTestWaitUntil(
        [&] {
            // The number can arrive in pieces, so output is collected up to its newline: a lone
            // "9" could still become "99". The wait also lets QProcess notice that Xvfb has
            // exited, which ends the polling early.
            process_.waitForReadyRead(50);
            number += process_.readAllStandardOutput();
            return number.contains('\n') || process_.state() == QProcess::NotRunning;
        },
        15000);
    if (number.contains('\n'))
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

VtdlTestXServer::~VtdlTestXServer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // Xvfb is first asked to end, so that it can shut down by itself, and is killed after 5
    // seconds. The last wait makes sure the process is gone before process_ is destroyed.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

bool vtdlTestWaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0, and it is tested again after the last sleep. Time spent inside `done` counts
    // too but is not cut short.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QByteArray vtdlTestFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int vtdlTestRun(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* output,
                const QString& workingDir, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // This is also false when the program could not be started, so a failed start and a timeout
    // both give -1 and leave `output` untouched.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool VtdlTestSession::write(const QString& serverRoot, const QString& sessionId) const
{
    const QString base = serverRoot + "/sessions/" + sessionId;
    for (const QString& folder : emptyFolders) {
        if (!QDir().mkpath(base + '/' + folder))
            return false;
    }
    for (const auto& [name, data] : files) {
        // A folder that could not be made shows up as a failed open below. An empty file passes
        // the size check, since 0 bytes written equals its size of 0.
        QDir().mkpath(QFileInfo(base + '/' + name).path());
        QFile f(base + '/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return false;
    }
    return true;
}

QString VtdlTestSession::compare(const QString& destination) const
{
    // A missing file reads as "<missing>", so the absence of an empty file is noticed too. Extra
    // files in the destination are not reported.
    for (const auto& [name, data] : files) {
        if (vtdlTestFileBytes(destination + '/' + name) != data)
            return name + " differs or is missing";
    }
    for (const QString& folder : emptyFolders) {
        if (!QFileInfo(destination + '/' + folder).isDir())
            return folder + "/ is missing";
    }
    return {};
}

VtdlTestSession VtdlTestSession::demoLike()
{
    QByteArray photo(300000, 0);
    // The bytes run 11, 48, 85 and so on, repeating after 256. Since 300000 is no multiple of 256,
    // each copy in photo.repeated(3) restarts the pattern out of step.
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char(i * 37 + 11);
    VtdlTestSession s;
    s.files = {
        {"readme.txt", "Files prepared for the Vormel Tessaly downloader demo.\n"},
        {"empty file.txt", QByteArray()},
        {QString::fromUtf8("Vídeos de férias/2024 Lisboa/dia 1 – praia.mp4"), photo.repeated(3)},
        {QString::fromUtf8("写真/2024/夏 海辺/IMG_0001.jpg"), photo},
        {QString::fromUtf8("Übungen und Notizen/Kapitel 01/A – Grundlagen/Notiz 01.txt"), "Kapitel 01, Notiz 01\n"},
    };
    s.emptyFolders = {"empty folder"};
    return s;
}

void vtdlTestStartOnDisplay(QProcess& started, const QString& program, const QString& url, QProcessEnvironment env,
                            const QString& display)
{
    // A platform inherited from the test's own environment would override the X display. `env` is
    // a copy, so the caller's environment stays as it was.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    started.setProcessEnvironment(env);
    started.setProcessChannelMode(QProcess::MergedChannels);
    started.start(program, {url});
}

QString vtdlTestAnswerFolderDialog(QProcess& started, const QString& display, const QString& logPath)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        return QStringLiteral("xdotool is not installed (scripts/setup installs it)");
    if (!started.waitForStarted())
        return started.program() + QStringLiteral(" did not start");
    const auto failed = [&](const QString& what) {
        return what + "\n" + QString::fromUtf8(vtdlTestFileBytes(logPath).right(3000)) +
               QString::fromLocal8Bit(started.readAll().right(2000));
    };

    // The whole log is searched, so a log left from an earlier run would satisfy this at once.
    if (!vtdlTestWaitUntil([&] { return vtdlTestFileBytes(logPath).contains("vtdl::dl::dl_conn_dlg::ctor done."); },
                           30000))
        return failed(QStringLiteral("the connect dialog did not open"));
    QProcessEnvironment x_env = QProcessEnvironment::systemEnvironment();
    x_env.insert(QStringLiteral("DISPLAY"), display);
    // Qt may replace the dialog's X window while it settles: only a window
    // found twice is used, and a failed step looks again.
    QString out;
    const bool answered = vtdlTestWaitUntil(
        [&] {
            const auto find = [&] {
                QString found;
                vtdlTestRun(xdotool, {"search", "--onlyvisible", "--name", "^Choose a folder to save files$"}, x_env,
                            &found);
                // The search prints one window id per line, and the first is taken.
                return found.trimmed().section('\n', 0, 0);
            };
            const QString window = find();
            if (window.isEmpty())
                return false;
            QThread::msleep(300);
            // The key is sent only if the second search gives the same id. `out` therefore stays
            // empty when no attempt got as far as the key press.
            return find() == window && vtdlTestRun(xdotool, {"key", "--window", window, "Return"}, x_env, &out) == 0;
        },
        30000);
    if (!answered)
        return failed(QStringLiteral("the folder dialog was not answered: ") + out);
    return {};
}

QString vtdlTestDownloadThroughFolderDialog(const QString& program, const QString& url, QProcessEnvironment env,
                                            const QString& display, const QString& logPath)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed (scripts/setup installs it)");
    QProcess started;
    vtdlTestStartOnDisplay(started, program, url, env, display);
    // Declared after `started`, so it is destroyed first and ends the program on each return
    // below. The failure texts are built before that, while the process can still be read.
    struct Stop {
        QProcess& p;
        ~Stop()
        {
            p.kill();
            p.waitForFinished();
        }
    } stop{started};
    if (const QString failure = vtdlTestAnswerFolderDialog(started, display, logPath); !failure.isEmpty())
        return failure;
    if (!vtdlTestWaitUntil(
            [&] { return vtdlTestFileBytes(logPath).contains("vtdl::downloader::on_dl_completed done."); }, 60000))
        return QStringLiteral("the download did not complete\n") +
               QString::fromUtf8(vtdlTestFileBytes(logPath).right(3000)) +
               QString::fromLocal8Bit(started.readAll().right(2000));
    return {};
}
