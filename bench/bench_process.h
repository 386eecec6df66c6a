// What the wake-up benchmarks read of their own process: the proxy it
// started (from /proc, whichever thread started it, so that builds whose
// facade cannot name the proxy are measured too), and medians of samples.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <sys/types.h>
#include <vector>

namespace bench {

inline pid_t child_pid()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(tid) + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly)) {
            const QByteArray text = children.readAll().trimmed();
            if (!text.isEmpty())
                return static_cast<pid_t>(text.split(' ').last().toInt());
        }
    }
    return -1;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace bench
