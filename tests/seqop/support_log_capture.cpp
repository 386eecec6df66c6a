/*
 * Stores each Qt message in one process-wide list while a LogCapture lives. The constructor
 * empties the list and saves the earlier handler, which the destructor puts back. Readers get a
 * copy taken under the mutex that the handler also takes, since messages may come from a worker
 * thread.
 */
#include "support_log_capture.h"

#include <QLoggingCategory>
#include <mutex>

namespace {
std::mutex captureLock;
QStringList captured;
QtMessageHandler previous = nullptr;

void handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::lock_guard<std::mutex> guard(captureLock);
    captured << message;
}
}  // namespace

LogCapture::LogCapture()
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    std::lock_guard<std::mutex> guard(captureLock);
    captured.clear();
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous);
}

QStringList LogCapture::lines() const
{
    std::lock_guard<std::mutex> guard(captureLock);
    return captured;
}

bool LogCapture::contains(const QString& text) const
{
    // Asks for equality with a whole line, unlike any_contains().
    return lines().contains(text);
}

bool LogCapture::any_contains(const QString& fragment) const
{
    for (const QString& line : lines())
        if (line.contains(fragment))
            return true;
    return false;
}
