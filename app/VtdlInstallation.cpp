#include "app/VtdlInstallation.h"

#include "platform/platform.h"

#include <QFile>

namespace vtdl {

QString VtdlInstallation::install_dir()
{
    return QFile::decodeName(QByteArray::fromStdString(platform::install_dir()));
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
