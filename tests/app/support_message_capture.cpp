/*
 * Gathers Qt's messages in one list for the whole process, because the handler is a plain function
 * with no object to write to. The mutex is there because messages can come from any thread.
 */
#include "support_message_capture.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QStringList g_messages;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&g_mutex);
    g_messages.append(message);
}
}  // namespace

MessageCapture::MessageCapture()
{
    QMutexLocker lock(&g_mutex);
    // The list is shared, so a second capture made during the first would empty it.
    g_messages.clear();
    previous_ = qInstallMessageHandler(&capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous_);
}

QStringList MessageCapture::messages() const
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

bool MessageCapture::any_contains(const QString& text) const
{
    // Works on a copy, so the lock is not held during the search.
    for (const QString& message : messages()) {
        if (message.contains(text))
            return true;
    }
    return false;
}
