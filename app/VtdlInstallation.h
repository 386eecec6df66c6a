// Paths inside the installation folder: the folder of the running executable
// (symbolic links such as /usr/bin/VormelTessalyDownloader resolved), or the
// VTDL_INSTALL_DIR environment variable when set. The program, its proxy and
// "i18n/" are installed together, so any prefix works.
#pragma once

#include <QString>

namespace vtdl {

class VtdlInstallation {
public:
    static QString install_dir();
    // install_dir + "/VormelTessalyDownloader"
    static QString application_path();
    // install_dir + "/zrp-terminal-proxy"
    static QString proxy_path();
    // install_dir + "/i18n/", where "vtdl_<locale>.qm" is looked up
    static QString translations_dir();
};

}  // namespace vtdl
