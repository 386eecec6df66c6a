// An installed program run as a user would: from its launch URL, on a
// private X server, the folder dialog answered with Return (it opens in
// HOME, the destination), until its log says the download completed.
// Used by the tests of `cmake --install`, the desktop entry and the package.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

// Xvfb on a display it picks itself, ended with its owner.
class VtdlTestXServer {
public:
    VtdlTestXServer();
    ~VtdlTestXServer();
    VtdlTestXServer(const VtdlTestXServer&) = delete;
    VtdlTestXServer& operator=(const VtdlTestXServer&) = delete;

    QString display;  // ":N", empty when none could be started

private:
    QProcess process_;
};

// Polls `done` every 50 ms until it holds or `timeoutMs` has passed.
bool vtdlTestWaitUntil(const std::function<bool()>& done, int timeoutMs);
// The bytes of a file, or "<missing>".
QByteArray vtdlTestFileBytes(const QString& path);
// Runs a program to its end (`timeoutMs` at most); its exit code, -1 when it
// did not end normally. `output` gets standard output and error together.
int vtdlTestRun(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                QString* output = nullptr, const QString& workingDir = QString(), int timeoutMs = 30000);

// A small prepared download like the demo's: nested folders, names with
// spaces and non-ASCII characters, an empty file and an empty folder. Writes
// it to <serverRoot>/sessions/<sessionId>; returns false when it could not.
struct VtdlTestSession {
    QList<QPair<QString, QByteArray>> files;  // relative path, content
    QStringList emptyFolders;
    bool write(const QString& serverRoot, const QString& sessionId) const;
    // "" when every file and folder is in `destination` with the same bytes,
    // else the first difference.
    QString compare(const QString& destination) const;
    static VtdlTestSession demoLike();
};

// Starts `program` with `url` as its one argument on `display` with `env`
// (Qt's platform taken from the display), output merged.
void vtdlTestStartOnDisplay(QProcess& started, const QString& program, const QString& url, QProcessEnvironment env,
                            const QString& display);
// Waits for the connect dialog of `started`, then presses Return in the
// folder dialog (it opens in HOME). "" once answered, else what went wrong
// and the end of the log at `logPath`.
QString vtdlTestAnswerFolderDialog(QProcess& started, const QString& display, const QString& logPath);
// Runs `program` with `url` as its one argument on `display` with `env`
// (HOME is where the folder dialog opens, so the destination), presses
// Return in the folder dialog and waits for the completed download. "" on
// success, else what went wrong and the end of the log at `logPath`. The
// program is ended before it returns.
QString vtdlTestDownloadThroughFolderDialog(const QString& program, const QString& url, QProcessEnvironment env,
                                            const QString& display, const QString& logPath);
