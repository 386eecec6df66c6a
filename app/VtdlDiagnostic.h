// The checks of the diagnostic dialog, run once when the object is made:
// home and configuration locations, logging, the terminal proxy and updates.
#pragma once

#include <QDateTime>
#include <QObject>

namespace vtdl {

class VtdlDiagnostic : public QObject {
    Q_OBJECT

public:
    struct Check {
        quint32 state = 0;
        quint32 level = 0;
    };

    explicit VtdlDiagnostic(QObject* parent = nullptr);

    Check home;
    Check logging;
    Check communication;
    Check update;

    bool home_location_missing = false;
    bool config_location_missing = false;
    bool log_location_missing = false;
    bool proxy_missing = false;
    bool install_dir_missing = false;
    // No update check exists: nothing sets these.
    bool update_server_unreachable = false;
    bool not_up_to_date = false;
    bool vulnerable = false;

    // Since when the application runs: the tray icon's set-up, or the
    // creation of this object when there is no tray icon.
    QDateTime start_time;

    // The most severe level of the checks.
    quint32 level() const;
};

}  // namespace vtdl
