#include "app/VtdlInstallation.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QFile>

namespace vtdl {

QString VtdlInstallation::install_dir()
{
    // Set (by the environment or a registered constant) only where a test or
    // a tool points the program at another folder.
    const std::string chosen = platform::install_dir();
    if (!chosen.empty())
        return QFile::decodeName(QByteArray::fromStdString(chosen));
    // Qt reads /proc/self/exe, so a link in bin/ leads to the real folder.
    return QCoreApplication::applicationDirPath();
}

QString VtdlInstallation::application_path()
{
    return install_dir() + QStringLiteral("/VormelTessalyDownloader");
}

QString VtdlInstallation::proxy_path()
{
    return install_dir() + QStringLiteral("/zrp-terminal-proxy");
}

QString VtdlInstallation::translations_dir()
{
    return install_dir() + QStringLiteral("/") + QStringLiteral("i18n/");
}

}  // namespace vtdl
