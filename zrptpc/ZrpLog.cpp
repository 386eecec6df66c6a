#include "zrptpc/ZrpLog.h"

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <cstdarg>
#include <cstdio>

namespace zrptpc {

namespace {

QString format_line(const char* format, va_list args)
{
    char buffer[2048];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return QString::fromUtf8(format);
    return QString::fromUtf8(buffer, n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1);
}

}  // namespace

void log_debug(const char* format, ...)
{
    // Formatting costs more than the rest of a receiver's step; skip it
    // when the line would be dropped anyway.
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    va_list args;
    va_start(args, format);
    const QString line = format_line(format, args);
    va_end(args);
    qDebug("%s", qUtf8Printable(line));
}

void log_info(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const QString line = format_line(format, args);
    va_end(args);
    qInfo("%s", qUtf8Printable(line));
}

std::string utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

}  // namespace zrptpc
