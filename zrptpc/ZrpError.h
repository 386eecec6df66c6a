// Throwing the layer's exception from the proxy client.
#pragma once

#include "fs/base/VtfsFileSystemException.h"

#include <QCoreApplication>
#include <QString>
#include <string>

namespace zrptpc {

// The proxy client's user texts are marked with
// QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", ...) where they are written and
// translated only when a failure is raised, on whichever thread raises it.
inline std::u16string translated(const char* source)
{
    return QCoreApplication::translate("ZrpTerminalProxyClient", source).toStdU16String();
}

// The same, with %1 replaced by the argument.
inline std::u16string translated(const char* source, const std::u16string& argument)
{
    return QCoreApplication::translate("ZrpTerminalProxyClient", source)
        .arg(QString::fromStdU16String(argument))
        .toStdU16String();
}

[[noreturn]] inline void fail(const std::u16string& message, bool disconnected = false)
{
    throw fs::VtfsFileSystemException(message, disconnected);
}

// A marked user text, translated.
[[noreturn]] inline void fail(const char* source, bool disconnected = false)
{
    fail(translated(source), disconnected);
}

}  // namespace zrptpc
