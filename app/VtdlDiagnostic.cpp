/*
 * Runs its checks in the constructor and keeps the results as a snapshot that is not refreshed
 * later. A finding is stored as a flag that tells the cause and as a Check that carries state and
 * severity.
 */
#include "app/VtdlDiagnostic.h"

#include "app/VtdlApplicationLog.h"
#include "app/VtdlInstallation.h"
#include "app/VtdlModuleState.h"
#include "app/VtdlSystemTrayIcon.h"
#include "widgets/VtqwUtility.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace vtdl {

namespace {

// The caller picks the severity of a failure: a missing log folder is a notice, a missing home or
// configuration folder is fatal.
VtdlDiagnostic::Check check(bool failed, quint32 failed_level)
{
    if (failed)
        return {VtdlModuleState::Dead, failed_level};
    return {VtdlModuleState::Normal, VtdlModuleState::LevelNormal};
}

}  // namespace

VtdlDiagnostic::VtdlDiagnostic(QObject* parent) : QObject(parent)
{
    qDebug("vtdl::dl::diag::ctor ...");
    home_location_missing = VtqwUtility::homeFolder().isEmpty();
    config_location_missing = VtqwUtility::configFolder().isEmpty();
    home = check(home_location_missing || config_location_missing, VtdlModuleState::LevelFatal);

    log_location_missing = VtdlApplicationLog::default_directory().isEmpty();
    logging = check(log_location_missing, VtdlModuleState::LevelNotice);

    proxy_missing = !QFileInfo::exists(VtdlInstallation::proxy_path());
    // The folder is examined just when the proxy is missing, so this flag implies proxy_missing
    // and narrows down its cause.
    install_dir_missing = proxy_missing && !QFileInfo(VtdlInstallation::install_dir()).isDir();
    communication = check(proxy_missing, VtdlModuleState::LevelWarning);

    update = {VtdlModuleState::Prepare, VtdlModuleState::LevelNone};

    const VtdlSystemTrayIcon* tray = VtdlSystemTrayIcon::instance();
    start_time = tray ? tray->start_time() : QDateTime::currentDateTime();
    qDebug("vtdl::dl::diag::ctor done (level=%u).", level());
}

quint32 VtdlDiagnostic::level() const
{
    // Relies on the level constants growing with severity: with logging and proxy both failing,
    // the larger of LevelNotice and LevelWarning counts.
    return std::max({home.level, logging.level, communication.level, update.level});
}

}  // namespace vtdl
