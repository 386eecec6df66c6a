/*
 * Judges processes by their /proc entries: read_stat() takes state and parent from the stat line,
 * and both public functions build on it. A state of 0 stands for a process that could not be read,
 * such as one that ended between listing and reading.
 */
#include "support_child_processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

struct Stat {
    char state = 0;
    pid_t parent = -1;
};

// "pid (comm) state ppid ...": the command name may hold spaces and ')'.
Stat read_stat(const QString& pid)
{
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    // Searching from the end finds the ')' that closes the name even in "7 (a) b) S 1": close + 2
    // then starts at "S 1", giving state S and parent 1.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return {};
    return {fields.at(0).at(0), static_cast<pid_t>(fields.at(1).toLong())};
}

}  // namespace

std::set<pid_t> vtdlTestChildProcesses(pid_t parent, const QString& program)
{
    std::set<pid_t> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    // The exe link of a vanished or unreadable process can also resolve to an empty path, which
    // would equal an empty `wanted`.
    if (wanted.isEmpty())
        return found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const long pid = entry.toLong(&numeric);
        if (!numeric)
            continue;
        const Stat stat = read_stat(entry);
        if (stat.parent != parent || stat.state == 'Z' || stat.state == 0)
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).canonicalFilePath() == wanted)
            found.insert(static_cast<pid_t>(pid));
    }
    return found;
}

bool vtdlTestProcessRunning(pid_t pid)
{
    const char state = read_stat(QString::number(pid)).state;
    return state != 0 && state != 'Z' && state != 'X';
}
