// What the protocol information dialog shows, gathered by the main window
// from its controller, in the dialog's order.
#pragma once

#include <QString>

namespace vtdl {

struct VtdlProtocolInfo {
    QString security_description;
    QString transport_name;
    QString server_host;
    QString server_key_algorithm;
    QString server_key_fingerprint;
    QString cipher_description;
    QString authentication_description;
    QString stat_recording_path;
    QString op_stat_recording_path;
};

}  // namespace vtdl
