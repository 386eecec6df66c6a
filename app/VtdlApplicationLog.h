// The application's log file: one writer for the whole process, reached by
// the Qt message handler without an owner.
#pragma once

#include "app/VtdlLogWriter.h"

#include <QString>
#include <QtGlobal>

namespace vtdl {

class VtdlApplicationLog {
public:
    // File name inside the per-user application data folder.
    static QString file_name();

    // Opens the log file in `directory` (created with all missing parents),
    // makes it the process's writer and installs the message handler.
    // False, with Qt's default output left in force, when the folder cannot
    // be created or the file cannot be opened (another instance holds it).
    static bool open(const QString& directory);

    // The per-user application data folder of the running application.
    static QString default_directory();

    // The process-wide writer, or nullptr.
    static VtdlLogWriter* writer();

    // Every message text becomes one line of the file, exactly as given:
    // no type, category, source position or time stamp.
    static void message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

}  // namespace vtdl
