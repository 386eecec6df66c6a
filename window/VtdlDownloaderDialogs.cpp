// The auxiliary dialogs opened from the Help menu and the status bar.
#include "window/VtdlDownloader.h"
#include "window/VtdlScopedLog.h"

#include "app/VtdlAboutDialog.h"
#include "app/VtdlDiagnostic.h"
#include "app/VtdlDiagnosticDialog.h"
#include "app/VtdlProtocolInfo.h"
#include "app/VtdlProtocolInfoDialog.h"
#include "app/VtdlServerConfiguration.h"
#include "app/VtdlUtility.h"
#include "fs/VtfsZrpFileSystem.h"

// Each handler here creates its dialog on the heap, blocks in exec() until the user closes it,
// then hands it to deleteLater(). Without that last call every opening would leave one more dialog
// in memory after it closes. The protocol dialog is filled from values gathered before it opens,
// so it describes the connection as it stood at that moment.
void VtdlDownloader::open_about()
{
    VtdlScopedLog log("vtdl::downloader::open_about");
    auto* dialog = new vtdl::VtdlAboutDialog(this);
    dialog->exec();
    dialog->deleteLater();
}

void VtdlDownloader::open_diagnostic(QWidget* parent)
{
    VtdlScopedLog log("vtdl::downloader::open_diagnostic");
    auto* diagnostic = new vtdl::VtdlDiagnostic(this);
    auto* dialog = new vtdl::VtdlDiagnosticDialog(diagnostic, parent ? parent : this);
    dialog->exec();
    dialog->deleteLater();
    // Queued after the dialog, which was built on this object and may use it until it is gone
    // itself.
    diagnostic->deleteLater();
}

void VtdlDownloader::open_protocol_info()
{
    vtdl::VtdlProtocolInfo info;
    info.security_description = security_description();
    info.transport_name = transport_name();
    info.server_host = server_ ? server_->host : QString();
    // With no file system the key and cipher fields stay as VtdlProtocolInfo sets them up.
    if (file_system()) {
        info.server_key_algorithm = QString::fromStdU16String(file_system()->get_server_key_algorithm());
        info.server_key_fingerprint = QString::fromStdU16String(file_system()->get_server_key_fingerprint());
        info.cipher_description =
            vtdl::VtdlUtility::cipher_description(QString::fromStdU16String(file_system()->get_cipher_name()));
    }
    if (server_ && server_->auth_method == QLatin1String("hashed_acc"))
        info.authentication_description = tr("Hashed access authentication");
    info.stat_recording_path = stat_recording_path_;
    info.op_stat_recording_path = op_stat_recording_path_;
    auto* dialog = new vtdl::VtdlProtocolInfoDialog(info, this);
    dialog->exec();
    dialog->deleteLater();
}
