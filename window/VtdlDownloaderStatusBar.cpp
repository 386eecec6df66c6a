// The status bar: file and data counters, the elapsed time, the connection,
// transport and lock indicators and the throughput.
#include "window/VtdlDownloader.h"

#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlServerConfiguration.h"
#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "window/VtdlProgressRouter.h"
#include "widgets/VtqwFrame.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwUtility.h"

#include <QHBoxLayout>
#include <QStatusBar>

namespace {

constexpr int kTotalsCoalesceMs = 100;

void set_icon(VtqwLabel* label, const QString& icon, const QString& tooltip)
{
    label->setPixmap(QIcon(icon).pixmap(16, 16));
    label->setToolTip(tooltip);
    label->setAccessibleDescription(tooltip);
}

}  // namespace

void VtdlDownloader::create_status_bar()
{
    qDebug("vtdl::downloader::create_status_bar ...");
    auto* bar = new QStatusBar(this);
    setStatusBar(bar);
    auto* frame = new VtqwFrame(bar);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // At least the window's first width; it grows with a resized window.
    frame->setMinimumWidth(width());
    bar->addPermanentWidget(frame, 1);
    auto* layout = new QHBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* left = new QHBoxLayout;
    left->setDirection(QBoxLayout::LeftToRight);
    left->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    left->setContentsMargins(2, 0, 0, 2);
    left->setSpacing(4);
    files_label_ = new VtqwLabel(tr("Files -- / --"), frame);
    files_label_->setObjectName(QStringLiteral("filesLabel"));
    files_label_->setAccessibleName(tr("Files"));
    data_label_ = new VtqwLabel(tr("Data --B / --B"), frame);
    data_label_->setObjectName(QStringLiteral("dataLabel"));
    data_label_->setAccessibleName(tr("Data"));
    estimate_label_ = new VtqwLabel(frame);
    estimate_label_->setObjectName(QStringLiteral("estimateLabel"));
    estimate_label_->setAccessibleName(tr("Progress"));
    left->addWidget(files_label_);
    left->addWidget(data_label_);
    left->addWidget(estimate_label_);

    auto* right = new QHBoxLayout;
    right->setDirection(QBoxLayout::RightToLeft);
    right->setAlignment(Qt::AlignTop | Qt::AlignRight);
    right->setContentsMargins(0, 0, 2, 2);
    right->setSpacing(4);
    right->addSpacing(8);
    elapsed_label_ = new VtqwLabel(QStringLiteral("00:00"), frame);
    elapsed_label_->setObjectName(QStringLiteral("elapsedLabel"));
    elapsed_label_->setToolTip(tr("Elapsed time of the download process."));
    elapsed_label_->setAccessibleName(tr("Elapsed time of the download process."));
    elapsed_label_->setEnabled(false);
    connection_icon_label_ = new VtqwLabel(frame);
    connection_icon_label_->setObjectName(QStringLiteral("connectionIcon"));
    connection_icon_label_->setAccessibleName(tr("Connection"));
    set_icon(connection_icon_label_, QStringLiteral(":icons/Disconnected.png"), tr("Disconnected"));
    transport_label_ = new VtqwLabel(QStringLiteral("TCP"), frame);
    transport_label_->setObjectName(QStringLiteral("transportLabel"));
    transport_label_->setAccessibleName(tr("Transport"));
    lock_icon_label_ = new VtqwLabel(frame);
    lock_icon_label_->setObjectName(QStringLiteral("lockIcon"));
    lock_icon_label_->setAccessibleName(tr("Encryption"));
    set_icon(lock_icon_label_, QStringLiteral(":icons/Lock.svg"), tr("Safely encrypted connection"));
    throughput_text_label_ = new VtqwLabel(frame);
    throughput_text_label_->setObjectName(QStringLiteral("throughputText"));
    throughput_text_label_->setAccessibleName(tr("Throughput"));
    throughput_icon_label_ = new VtqwLabel(frame);
    throughput_icon_label_->setObjectName(QStringLiteral("throughputIcon"));
    for (QWidget* widget : {elapsed_label_, connection_icon_label_, transport_label_, lock_icon_label_,
                            throughput_text_label_, throughput_icon_label_})
        right->addWidget(widget);
    right->addStretch();

    layout->addLayout(left);
    layout->addStretch();
    layout->addLayout(right);

    for (VtqwLabel* label : {connection_icon_label_, transport_label_, lock_icon_label_})
        connect(label, &VtqwLabel::clicked, this, &VtdlDownloader::_onProtocolInfoClicked);

    last_stat_time_ = now();
    connect(&throughput_reset_timer_, &QTimer::timeout, this,
            &VtdlDownloader::_onThroughputIndicatorResetTimerTimeout);
    totals_timer_.setSingleShot(true);
    totals_timer_.setInterval(kTotalsCoalesceMs);
    connect(&totals_timer_, &QTimer::timeout, this, [this] { update_files_and_progress(); });
    elapsed_timer_.setInterval(1000);
    connect(&elapsed_timer_, &QTimer::timeout, this, &VtdlDownloader::update_elapsed);
    reset_throughput();
    qDebug("vtdl::downloader::create_status_bar done.");
}

VtdlDownloadEntryModel::Totals VtdlDownloader::update_files_and_progress()
{
    totals_timer_.stop();
    const VtdlDownloadEntryModel::Totals totals = progress_router_->totals();
    files_label_->setText(tr("Files %1 / %2").arg(totals.filesDone).arg(totals.filesKnown));
    QString data = tr("Data %1 / %2")
                       .arg(VtfsUtility::dataSizeText(static_cast<qint64>(totals.bytesDone)),
                            VtfsUtility::dataSizeText(static_cast<qint64>(totals.bytesTotal)));
    if (totals.anySizeOpen)
        data += tr(" [Listing ...]");
    data_label_->setText(data);
    if (dl_state_ == DlState::Started || dl_state_ == DlState::Transferring)
        estimate_.sample(static_cast<qint64>(totals.bytesDone), download_started_.msecsTo(now()));
    estimate_label_->setText(dl_state_ == DlState::Idle || totals.anySizeOpen
                                 ? QString()
                                 : estimate_.text(static_cast<qint64>(totals.bytesDone),
                                                  static_cast<qint64>(totals.bytesTotal),
                                                  dl_state_ == DlState::Suspended));
    if (dl_state_ == DlState::Started || dl_state_ == DlState::Transferring)
        desktop_->progress(static_cast<qint64>(totals.bytesDone), static_cast<qint64>(totals.bytesTotal));
    return totals;
}

// The totals walk every entry, so bursts of changes are folded into one
// update per interval: the cost no longer grows with entries x events.
void VtdlDownloader::schedule_files_and_progress()
{
    if (!totals_timer_.isActive())
        totals_timer_.start();
}

void VtdlDownloader::_onFileInformationUpdated(QString fileName, bool finished)
{
    Q_UNUSED(fileName);
    Q_UNUSED(finished);
    schedule_files_and_progress();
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
    return QStringLiteral("TCP");
}

QString VtdlDownloader::security_description() const
{
    if (!server_ || !file_system_)
        return QString();
    QString text;
    if (!file_system_->get_cipher_name().empty())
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
    if (connected_) {
        set_icon(connection_icon_label_, QStringLiteral(":icons/Connected.png"), tr("Connected"));
        elapsed_label_->setEnabled(true);
        transport_label_->setText(transport_name());
        if (security_description().isEmpty())
            set_icon(lock_icon_label_, QStringLiteral(":icons/Unlock.svg"), tr("Plain connection"));
        else
            set_icon(lock_icon_label_, QStringLiteral(":icons/Lock.svg"), tr("Safely encrypted connection"));
        if (download_started_.isValid() && !completed_ && !elapsed_timer_.isActive())
            elapsed_timer_.start();
    } else {
        set_icon(connection_icon_label_, QStringLiteral(":icons/Disconnected.png"), tr("Disconnected"));
        elapsed_label_->setEnabled(false);
        transport_label_->setText(QString());
        set_icon(lock_icon_label_, QStringLiteral(":icons/Unlock.svg"), tr("Disconnected"));
        elapsed_timer_.stop();
    }
    reset_throughput();
}

// Time since the download started, counted while connected.
void VtdlDownloader::update_elapsed()
{
    if (!download_started_.isValid() || !connected_)
        return;
    elapsed_label_->setText(VtdlTransferEstimate::durationText(qMax<qint64>(0, download_started_.secsTo(now()))));
}

QSize VtdlDownloader::throughput_icon_size() const
{
    return VtqwUtility::iconSize(VtqwUtility::fontRelativeLength(1, lock_icon_label_));
}

void VtdlDownloader::update_throughput(double rate, const QString& text)
{
    throughput_icon_label_->setPixmap(VtfsUtility::speedIcon(rate).pixmap(throughput_icon_size()));
    throughput_text_label_->setText(text);
    last_stat_time_ = now();
    throughput_reset_timer_.start(kThroughputResetMs);
}

void VtdlDownloader::reset_throughput()
{
    throughput_text_label_->setText(QStringLiteral("0.00bps"));
    throughput_icon_label_->setPixmap(QIcon(QStringLiteral(":icons/0bps.svg")).pixmap(throughput_icon_size()));
}

void VtdlDownloader::on_stat(qulonglong tx, qulonglong rx)
{
    double rate = 0;
    const QString text = VtfsUtility::speedText(static_cast<qint64>(qMax(tx, rx)), 1000, true, rate);
    update_throughput(rate, text);
}

void VtdlDownloader::_onTcpStatNotified(QString, qulonglong tx, qulonglong rx)
{
    on_stat(tx, rx);
}

void VtdlDownloader::_onRomtStatNotified(QString, qulonglong tx, qulonglong rx)
{
    on_stat(tx, rx);
}

void VtdlDownloader::_onWsStatNotified(QString, qulonglong tx, qulonglong rx)
{
    on_stat(tx, rx);
}

void VtdlDownloader::_onMixedStatNotified(QString, qulonglong tx, qulonglong rx)
{
    on_stat(tx, rx);
}

void VtdlDownloader::_onThroughputIndicatorResetTimerTimeout()
{
    if (last_stat_time_.msecsTo(now()) > kThroughputResetMs)
        reset_throughput();
}

void VtdlDownloader::_onProtocolInfoClicked()
{
    qDebug("vtdl::downloader::on_protocol_info_clicked ...");
    open_protocol_info();
    qDebug("vtdl::downloader::on_protocol_info_clicked done.");
}
