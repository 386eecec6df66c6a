/*
 * Builds the status bar of a main window and keeps its labels in step with what the caller passes
 * in. It all starts with create(), which makes the labels and wires three timers; before it the
 * label pointers are null. Counters travel in a loop: schedule_totals() starts a short timer, its
 * end raises totalsDue, and that signal asks for a call of show_totals(). Statistics refresh the
 * throughput and, while a download runs, feed the time estimate; a repeating timer makes their
 * silence noticeable. A changed label is fitted again, so that the window's layout is disturbed
 * only by a change of size.
 */
#include "window/VtdlScopedLog.h"
#include "window/VtdlStatusPanel.h"

#include "fs/base/VtfsUtility.h"
#include "widgets/VtqwFrame.h"
#include "widgets/VtqwLabel.h"
#include "widgets/VtqwUtility.h"
#include "window/VtdlDownloader.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <utility>

namespace {

// Gap in milliseconds that schedule_totals() keeps after a showing. A direct call of show_totals()
// is not held back by it.
constexpr int kTotalsCoalesceMs = 75;

// The tooltip doubles as the accessible description, so that a screen reader can tell what the
// picture means.
void set_icon(VtqwLabel* label, const QString& icon, const QString& tooltip)
{
    label->setPixmap(QIcon(icon).pixmap(16, 16));
    label->setToolTip(tooltip);
    label->setAccessibleDescription(tooltip);
}

// Holds a label at its own size hint. Every new text or picture asks the
// layouts for room, up through the status bar to the main window (which
// then lays out its central widget again); a label of fixed size keeps
// that to itself, and only a change of its size goes further, once.
void fit(QLabel* label)
{
    // Both bounds are compared because setFixedSize() sets both. When they already match the hint
    // nothing is called, and the layouts above get no request.
    const QSize hint = label->sizeHint();
    if (label->minimumSize() != hint || label->maximumSize() != hint)
        label->setFixedSize(hint);
}

}  // namespace

// The clock is called from create() on, so it has to hold a callable: an empty std::function would
// throw there.
VtdlStatusPanel::VtdlStatusPanel(Clock now, QObject* parent) : QObject(parent), now_(std::move(now)) {}

// To be called once, before anything that writes to a label. A second call would connect the
// timers again and each signal would then be emitted twice per timeout. The widgets belong to
// their Qt parents, not to this object.
void VtdlStatusPanel::create(QMainWindow* window)
{
    VtdlScopedLog log("vtdl::downloader::create_status_bar");
    auto* bar = new QStatusBar(window);
    window->setStatusBar(bar);
    auto* frame = new VtqwFrame(bar);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // At least the window's first width; it grows with a resized window.
    frame->setMinimumWidth(window->width());
    bar->addPermanentWidget(frame, 1);
    auto* layout = new QHBoxLayout(frame);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* left = new QHBoxLayout;
    left->setDirection(QBoxLayout::LeftToRight);
    left->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    left->setContentsMargins(2, 0, 0, 2);
    left->setSpacing(4);
    files_label_ = new VtqwLabel(VtdlDownloader::tr("Files -- / --"), frame);
    files_label_->setObjectName(QStringLiteral("filesLabel"));
    files_label_->setAccessibleName(VtdlDownloader::tr("Files"));
    data_label_ = new VtqwLabel(VtdlDownloader::tr("Data --B / --B"), frame);
    data_label_->setObjectName(QStringLiteral("dataLabel"));
    data_label_->setAccessibleName(VtdlDownloader::tr("Data"));
    estimate_label_ = new VtqwLabel(frame);
    estimate_label_->setObjectName(QStringLiteral("estimateLabel"));
    estimate_label_->setAccessibleName(VtdlDownloader::tr("Progress"));
    left->addWidget(files_label_);
    left->addWidget(data_label_);
    left->addWidget(estimate_label_);

    auto* right = new QHBoxLayout;
    // Right to left means that the widget added first sits furthest right. On screen the row
    // therefore reads throughput icon, throughput text, lock, transport, connection, elapsed time,
    // and the closing stretch fills the left side.
    right->setDirection(QBoxLayout::RightToLeft);
    right->setAlignment(Qt::AlignTop | Qt::AlignRight);
    right->setContentsMargins(0, 0, 2, 2);
    right->setSpacing(4);
    right->addSpacing(8);
    elapsed_label_ = new VtqwLabel(QStringLiteral("00:00"), frame);
    elapsed_label_->setObjectName(QStringLiteral("elapsedLabel"));
    elapsed_label_->setToolTip(VtdlDownloader::tr("Elapsed time of the download process."));
    elapsed_label_->setAccessibleName(VtdlDownloader::tr("Elapsed time of the download process."));
    elapsed_label_->setEnabled(false);
    connection_icon_label_ = new VtqwLabel(frame);
    connection_icon_label_->setObjectName(QStringLiteral("connectionIcon"));
    connection_icon_label_->setAccessibleName(VtdlDownloader::tr("Connection"));
    set_icon(connection_icon_label_, QStringLiteral(":icons/Disconnected.png"), VtdlDownloader::tr("Disconnected"));
    transport_label_ = new VtqwLabel(QStringLiteral("TCP"), frame);
    transport_label_->setObjectName(QStringLiteral("transportLabel"));
    transport_label_->setAccessibleName(VtdlDownloader::tr("Transport"));
    lock_icon_label_ = new VtqwLabel(frame);
    lock_icon_label_->setObjectName(QStringLiteral("lockIcon"));
    lock_icon_label_->setAccessibleName(VtdlDownloader::tr("Encryption"));
    set_icon(lock_icon_label_, QStringLiteral(":icons/Lock.svg"), VtdlDownloader::tr("Safely encrypted connection"));
    throughput_text_label_ = new VtqwLabel(frame);
    throughput_text_label_->setObjectName(QStringLiteral("throughputText"));
    throughput_text_label_->setAccessibleName(VtdlDownloader::tr("Throughput"));
    throughput_icon_label_ = new VtqwLabel(frame);
    throughput_icon_label_->setObjectName(QStringLiteral("throughputIcon"));
    for (QWidget* widget : {elapsed_label_, connection_icon_label_, transport_label_, lock_icon_label_,
                            throughput_text_label_, throughput_icon_label_})
        right->addWidget(widget);
    right->addStretch();

    layout->addLayout(left);
    // Long (translated) texts on both sides still keep apart.
    layout->addSpacing(12);
    layout->addStretch();
    layout->addLayout(right);

    for (VtqwLabel* label : {connection_icon_label_, transport_label_, lock_icon_label_})
        connect(label, &VtqwLabel::clicked, this, &VtdlStatusPanel::protocolInfoClicked);
    // fit_labels() walks this list, so a new label has to be entered here as well.
    labels_ = {files_label_,     data_label_,       estimate_label_,        elapsed_label_,        connection_icon_label_,
               transport_label_, lock_icon_label_, throughput_text_label_, throughput_icon_label_};

    // Gives throughput_timed_out() a valid time to measure from before the first statistic has
    // come.
    last_stat_time_ = now_();
    // This timer is not single-shot: it starts with the first show_throughput() and goes on firing
    // during silence until it is started anew.
    connect(&throughput_reset_timer_, &QTimer::timeout, this, &VtdlStatusPanel::throughputResetDue);
    totals_timer_.setSingleShot(true);
    connect(&totals_timer_, &QTimer::timeout, this, &VtdlStatusPanel::totalsDue);
    elapsed_timer_.setInterval(1000);
    connect(&elapsed_timer_, &QTimer::timeout, this, &VtdlStatusPanel::update_elapsed);
    // Comes after the labels are made, as the icon size is taken from the lock label.
    reset_throughput();
    fit_labels();
}

void VtdlStatusPanel::fit_labels()
{
    for (VtqwLabel* label : labels_)
        fit(label);
}

void VtdlStatusPanel::schedule_totals()
{
    // A pending showing will cover this change too. Restarting the timer instead would push the
    // showing back with each change of a long burst.
    if (totals_timer_.isActive())
        return;
    // The first change after a quiet interval is shown at the end of this
    // event-loop turn, together with what else changed in it; the changes
    // that follow within the interval are folded into one showing at its end.
    const qint64 since = totals_shown_.isValid() ? totals_shown_.elapsed() : kTotalsCoalesceMs;
    // A change 30 ms after the last showing waits 45 ms. After 200 ms the difference would be
    // -125, which qMax turns into 0.
    totals_timer_.start(static_cast<int>(qMax<qint64>(0, kTotalsCoalesceMs - since)));
}

void VtdlStatusPanel::show_totals(const VtdlDownloadEntryModel::Totals& totals, bool running, bool idle,
                                  bool suspended)
{
    // This showing covers whatever was pending, so the timer is stopped, and the next interval is
    // measured from here.
    totals_timer_.stop();
    totals_shown_.start();
    files_label_->setText(VtdlDownloader::tr("Files %1 / %2").arg(totals.files_done).arg(totals.files_known));
    QString data = VtdlDownloader::tr("Data %1 / %2")
                       .arg(VtfsUtility::dataSizeText(static_cast<qint64>(totals.bytes_done)),
                            VtfsUtility::dataSizeText(static_cast<qint64>(totals.bytes_total)));
    // While a size is still open the total can grow, so the text is marked and the time left below
    // stays blank.
    if (totals.any_size_open)
        data += VtdlDownloader::tr(" [Listing ...]");
    data_label_->setText(data);
    // Opens or shuts the gate in show_stat() through which received rates reach the estimate.
    estimating_ = running;
    estimate_label_->setText(idle || totals.any_size_open
                                 ? QString()
                                 : estimate_.text(static_cast<qint64>(totals.bytes_done),
                                                  static_cast<qint64>(totals.bytes_total), suspended));
    fit_labels();
}

void VtdlStatusPanel::clear_totals()
{
    // A timer left running would raise totalsDue and ask for counters right after the placeholders
    // were set.
    totals_timer_.stop();
    files_label_->setText(VtdlDownloader::tr("Files -- / --"));
    data_label_->setText(VtdlDownloader::tr("Data --B / --B"));
    estimate_label_->clear();
    fit_labels();
}

void VtdlStatusPanel::download_started()
{
    // Only the first start counts; later downloads go on from the same time.
    if (download_started_.isValid())
        return;
    download_started_ = now_();
    elapsed_timer_.start();
}

void VtdlStatusPanel::download_completed()
{
    elapsed_timer_.stop();
    // Shows the part of a second since the last tick. It does nothing when the connection is
    // already gone.
    update_elapsed();
}

void VtdlStatusPanel::show_connection(bool connected, const QString& transport, bool secure, bool completed)
{
    connected_ = connected;
    if (connected) {
        set_icon(connection_icon_label_, QStringLiteral(":icons/Connected.png"), VtdlDownloader::tr("Connected"));
        elapsed_label_->setEnabled(true);
        transport_label_->setText(transport);
        if (secure)
            set_icon(lock_icon_label_, QStringLiteral(":icons/Lock.svg"),
                     VtdlDownloader::tr("Safely encrypted connection"));
        else
            set_icon(lock_icon_label_, QStringLiteral(":icons/Unlock.svg"), VtdlDownloader::tr("Plain connection"));
        // A completed download keeps its final time. A running timer is left alone, as start()
        // would begin its second again.
        if (download_started_.isValid() && !completed && !elapsed_timer_.isActive())
            elapsed_timer_.start();
    } else {
        set_icon(connection_icon_label_, QStringLiteral(":icons/Disconnected.png"),
                 VtdlDownloader::tr("Disconnected"));
        elapsed_label_->setEnabled(false);
        transport_label_->setText(QString());
        set_icon(lock_icon_label_, QStringLiteral(":icons/Unlock.svg"), VtdlDownloader::tr("Disconnected"));
        elapsed_timer_.stop();
    }
    // The rate on display belonged to the state before the change, so it goes back to zero in both
    // directions.
    reset_throughput();
    fit_labels();
}

void VtdlStatusPanel::update_elapsed()
{
    if (!download_started_.isValid() || !connected_)
        return;
    // The text is the span since the first start, so after a reconnect it includes the time
    // offline. A clock set back gives 0 rather than a negative time.
    elapsed_label_->setText(VtdlTransferEstimate::durationText(qMax<qint64>(0, download_started_.secsTo(now_()))));
    fit(elapsed_label_);
}

QSize VtdlStatusPanel::throughput_icon_size() const
{
    return VtqwUtility::iconSize(VtqwUtility::fontRelativeLength(1, lock_icon_label_));
}

void VtdlStatusPanel::show_throughput(double rate, const QString& text)
{
    throughput_icon_label_->setPixmap(VtfsUtility::speedIcon(rate).pixmap(throughput_icon_size()));
    throughput_text_label_->setText(text);
    fit(throughput_icon_label_);
    fit(throughput_text_label_);
    last_stat_time_ = now_();
    // Starting a running timer restarts it, so statistics that come more often than the interval
    // keep it from firing.
    throughput_reset_timer_.start(kThroughputResetMs);
}

void VtdlStatusPanel::reset_throughput()
{
    throughput_text_label_->setText(QStringLiteral("0.00bps"));
    throughput_icon_label_->setPixmap(QIcon(QStringLiteral(":icons/0bps.svg")).pixmap(throughput_icon_size()));
    fit(throughput_icon_label_);
    fit(throughput_text_label_);
}

void VtdlStatusPanel::show_stat(qulonglong tx, qulonglong rx)
{
    double rate = 0;
    // The busier direction is shown: 200 sent and 900 received gives 900. The call also fills
    // rate, so it has to come before show_throughput().
    const QString text = VtfsUtility::speedText(static_cast<qint64>(qMax(tx, rx)), 1000, true, rate);
    show_throughput(rate, text);
    // Only received data brings a download forward, so the sent rate is left out of the estimate.
    if (estimating_)
        estimate_.sampleRate(static_cast<double>(rx));
}

void VtdlStatusPanel::throughput_timed_out()
{
    // A timeout at exactly 1500 ms is not yet silence. The repeating timer brings the question
    // back one interval later.
    if (last_stat_time_.msecsTo(now_()) <= kThroughputResetMs)
        return;
    reset_throughput();
    // Nothing is known to arrive (a proxy that stopped answering): no time left is shown.
    estimate_.pause();
    // The paused estimate reaches its label only through a new showing of the totals.
    schedule_totals();
}
