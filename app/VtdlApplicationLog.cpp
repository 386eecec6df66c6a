#include "app/VtdlApplicationLog.h"

#include "fs/base/VtfsUtility.h"
#include "widgets/VtqwUtility.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <atomic>

namespace vtdl {

namespace {
// The open writer stays until the process ends, since threads may still log
// while it does; only opening another log replaces (and deletes) it.
std::atomic<VtdlLogWriter*> g_writer{nullptr};
}  // namespace

QString VtdlApplicationLog::file_name()
{
    return QStringLiteral("VormelTessalyDownloader") + QStringLiteral(".log");
}

QString VtdlApplicationLog::default_directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

bool VtdlApplicationLog::open(const QString& directory)
{
    if (directory.isEmpty() || !VtfsUtility::makePath(directory))
        return false;
    const std::string path = QFile::encodeName(QDir(directory).filePath(file_name())).toStdString();
    std::unique_ptr<VtdlLogWriter> writer = VtdlLogWriter::create(&path);
    if (!writer)
        return false;
    // A process opens its log once; a test that opens another one releases
    // the first file (and its lock) here.
    delete g_writer.exchange(writer.release());
    qInstallMessageHandler(&VtdlApplicationLog::message_handler);
    return true;
}

VtdlLogWriter* VtdlApplicationLog::writer()
{
    return g_writer.load();
}

void VtdlApplicationLog::message_handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    VtdlLogWriter* writer = g_writer.load();
    if (!writer)
        return;
    // Translated texts carry word joiners for line breaking only.
    const QByteArray text = VtqwUtility::withoutWordJoiners(message).toUtf8();
    VtdlLogWriter::write_line(writer, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace vtdl
