// The status bar's side of the controller: what VtdlStatusPanel shows comes
// from here (the totals, the connection, the statistics).
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlServerConfiguration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "window/VtdlProgressRouter.h"
#include "window/VtdlScopedLog.h"
#include "window/VtdlStatusPanel.h"

// Feeds the status panel from the controller's side and turns the panel's signals back into
// controller calls. A file update only asks the panel to schedule totals; its totalsDue signal
// then leads to update_files_and_progress, which reads the router's totals and passes them to the
// panel and, during a transfer, to the desktop. The connection display is built from steps_,
// server_ and the file system. create_status_bar has to run first, since the other methods use
// status_panel_ without a null check.
void VtdlDownloader::create_status_bar()
{
    status_panel_ = new VtdlStatusPanel([this] { return now(); }, this);
    status_panel_->create(this);
    connect(status_panel_, &VtdlStatusPanel::totalsDue, this, [this] { update_files_and_progress(); });
    connect(status_panel_, &VtdlStatusPanel::throughputResetDue, this,
            &VtdlDownloader::_onThroughputIndicatorResetTimerTimeout);
    connect(status_panel_, &VtdlStatusPanel::protocolInfoClicked, this, &VtdlDownloader::_onProtocolInfoClicked);
}

VtdlDownloadEntryModel::Totals VtdlDownloader::update_files_and_progress()
{
    const VtdlDownloadEntryModel::Totals totals = progress_router_->totals();
    const bool running = steps_.in_transfer();
    status_panel_->show_totals(totals, running, steps_.dl_state == DlState::Idle,
                               steps_.dl_state == DlState::Suspended);
    // The desktop hears of progress only while a transfer runs. set_suspended changes dl_state
    // before it calls here, so the panel still gets the last totals.
    if (running)
        desktop_->progress(static_cast<qint64>(totals.bytes_done), static_cast<qint64>(totals.bytes_total));
    return totals;
}

void VtdlDownloader::_onFileInformationUpdated(QString fileName, bool finished)
{
    Q_UNUSED(fileName);
    Q_UNUSED(finished);
    // The name and the flag are not needed: the totals are read afresh from the router when the
    // panel reports them due.
    status_panel_->schedule_totals();
}

QString VtdlDownloader::transport_name() const
{
    if (!server_)
        return QString();
    if (server_->transport == QLatin1String("romt"))
        return QStringLiteral("RoMT");
    if (server_->transport == QLatin1String("wss"))
        return QStringLiteral("WSS(HTTPS)");
    if (server_->transport == QLatin1String("ws"))
        return QStringLiteral("WS(HTTP)");
    // A transport that matches none of the names above is shown as TCP.
    return QStringLiteral("TCP");
}

QString VtdlDownloader::security_description() const
{
    // With wss and a cipher name the result is both texts joined by a comma; with ws and no cipher
    // name it stays empty, which refresh_connection_indicator passes on as not secured.
    if (!server_ || !file_system())
        return QString();
    QString text;
    if (!file_system()->get_cipher_name().empty())
        text = tr("Session layer security by ZRP");
    if (server_->transport == QLatin1String("wss")) {
        if (!text.isEmpty())
            text += tr(", ", "between the two security descriptions");
        text += tr("Transport layer security by TLS");
    }
    return text;
}

void VtdlDownloader::refresh_connection_indicator()
{
    status_panel_->show_connection(steps_.connected, transport_name(), !security_description().isEmpty(),
                                   steps_.completed);
}

void VtdlDownloader::update_throughput(double rate, const QString& text)
{
    status_panel_->show_throughput(rate, text);
}

void VtdlDownloader::_onTcpStatNotified(QString, qulonglong tx, qulonglong rx)
{
    status_panel_->show_stat(tx, rx);
}

void VtdlDownloader::_onRomtStatNotified(QString, qulonglong tx, qulonglong rx)
{
    status_panel_->show_stat(tx, rx);
}

void VtdlDownloader::_onWsStatNotified(QString, qulonglong tx, qulonglong rx)
{
    status_panel_->show_stat(tx, rx);
}

void VtdlDownloader::_onMixedStatNotified(QString, qulonglong tx, qulonglong rx)
{
    status_panel_->show_stat(tx, rx);
}

void VtdlDownloader::_onThroughputIndicatorResetTimerTimeout()
{
    status_panel_->throughput_timed_out();
}

void VtdlDownloader::_onProtocolInfoClicked()
{
    VtdlScopedLog log("vtdl::downloader::on_protocol_info_clicked");
    open_protocol_info();
}
