/*
 * Shows one download item as a row of labels above a progress bar and limits how often that row is
 * redrawn. Most event slots only mark parts of the row as dirty through schedule, and flush later
 * writes those parts from the entry's state at that time, so several events can end in one update.
 * The item's icon, name and first size are written directly, without the timer. When an item is
 * completed or failed, the update is forced.
 */
#include "progress/VtdlDetailProgressWidget.h"

#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlProgressTrace.h"
#include "progress/VtdlRowUpdateThrottle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

// Connects only the timer. The event slots have to be connected or called from outside, and until
// then the row shows its waiting text.
VtdlDetailProgressWidget::VtdlDetailProgressWidget(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwWidget(parent),
      entry_(entry),
      icon_label_(new VtqwLabel(this)),
      name_label_(new VtqwLabel(this)),
      current_file_label_(new VtqwLabel(this)),
      size_label_(new VtqwLabel(this)),
      progress_bar_(new QProgressBar(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(icon_label_);
    row->addWidget(name_label_);
    row->addWidget(current_file_label_);
    row->addStretch();
    row->addWidget(size_label_);
    layout->addLayout(row);

    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(true);
    progress_bar_->setAlignment(Qt::AlignHCenter);
    progress_bar_->setFormat(tr("Waiting ..."));
    progress_bar_->setOrientation(Qt::Horizontal);
    progress_bar_->setAccessibleName(tr("Progress"));
    // Set here because applyProgressBar writes the description only when the status text differs
    // from the format, which is not so while the item waits.
    progress_bar_->setAccessibleDescription(progress_bar_->format());
    layout->addWidget(progress_bar_);

    setFixedWidth(620);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    update_timer_.setSingleShot(true);
    connect(&update_timer_, &QTimer::timeout, this, &VtdlDetailProgressWidget::flush);
}

void VtdlDetailProgressWidget::schedule(int parts)
{
    dirty_ |= parts;
    // The running timer will apply the parts just added as well, so it is not restarted and a
    // steady stream of events cannot push the update back.
    if (update_timer_.isActive())
        return;
    // Hidden, nothing is laid out or painted: the texts are set at once.
    const qint64 waited = since_applied_.isValid() ? since_applied_.elapsed() : VtdlRowUpdateThrottle::intervalMs;
    // Before the first update the clock is invalid and counts as a full interval, so that update
    // is immediate. Later, with an interval of 100 ms and 30 ms gone, the timer would run for the
    // remaining 70.
    if (!isVisible() || waited >= VtdlRowUpdateThrottle::intervalMs)
        flush();
    else
        update_timer_.start(int(VtdlRowUpdateThrottle::intervalMs - waited));
}

void VtdlDetailProgressWidget::flush()
{
    update_timer_.stop();
    // Taken and cleared before anything is applied, so a part marked during the update stays
    // waiting for the next one.
    const int dirty = dirty_;
    dirty_ = 0;
    // The apply methods use entry_ without a check, so this test guards them once the entry has
    // been destroyed.
    if (dirty == 0 || !entry_)
        return;
    since_applied_.start();
    if (dirty & SizeLabel)
        applySizeLabel();
    if (dirty & CurrentFile)
        current_file_label_->setText(current_file_text_);
    if (dirty & Bar)
        applyProgressBar();
}

void VtdlDetailProgressWidget::refreshState()
{
    schedule(Bar | SizeLabel);
}

void VtdlDetailProgressWidget::_onFileInformationDetermined(const QString&, const QString&, qint64 size,
                                                            bool directory)
{
    VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_file_info_determined ...");
    const QString icon = directory ? QStringLiteral(":icons/Folder.svg") : QStringLiteral(":icons/File.svg");
    icon_label_->setPixmap(QIcon(icon).pixmap(16, 16));
    icon_label_->setAccessibleName(directory ? tr("Folder") : tr("File"));
    if (entry_) {
        name_label_->setText(entry_->displayName());
        progress_bar_->setAccessibleName(tr("Progress of %1").arg(entry_->displayName()));
    }
    // A negative size is not known yet and leaves the label as it is.
    if (size >= 0)
        size_label_->setText(VtfsUtility::dataSizeText(size));
    VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_file_info_determined done.");
}

void VtdlDetailProgressWidget::_onFilesAccepted(qint64, qint64, quint64, const QStringList&)
{
    if (!entry_ || !entry_->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_files_accepted skipped [not_dir].");
        return;
    }
    schedule(SizeLabel);
}

void VtdlDetailProgressWidget::_onFilesListed(bool)
{
    if (!entry_ || !entry_->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_files_listed skipped [not_dir].");
        return;
    }
    schedule(SizeLabel | Bar);
}

void VtdlDetailProgressWidget::_onFileTransferStarted(const QString& fileName, qint64 size)
{
    // A file item is its own current file, so only directories name one.
    if (!entry_ || !entry_->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_file_transfer_started skipped [not_dir].");
        return;
    }
    // For "docs/a/b.txt" the text begins with "a/b.txt". It is only stored here, so of several
    // starts within one interval the last is shown.
    current_file_text_ = VtdlDownloadEntry::pathBelowItem(fileName) + QStringLiteral(" (") +
                        VtfsUtility::dataSizeText(size) + QLatin1Char(')');
    schedule(SizeLabel | CurrentFile | Bar);
}

void VtdlDetailProgressWidget::_onDataTransferred(qint64)
{
    // Without a positive size there is no percentage to move, so bytes alone do not trigger an
    // update.
    if (!entry_ || entry_->displayedSize() <= 0) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_data_transferred skipped [under_zero].");
        return;
    }
    schedule(Bar);
}

void VtdlDetailProgressWidget::_onFileTransferCompleted(const QString&)
{
    fileFinished();
}

void VtdlDetailProgressWidget::_onFileTransferFailed(const QString&, quint16)
{
    fileFinished();
}

void VtdlDetailProgressWidget::fileFinished()
{
    current_file_text_.clear();
    schedule(CurrentFile | Bar | SizeLabel);
    // The item's own outcome is shown at once, like the models' forced updates.
    if (entry_ && (entry_->isCompleted() || entry_->isFailed()))
        flush();
}

void VtdlDetailProgressWidget::applyProgressBar()
{
    const QString status = entry_->statusText();
    progress_bar_->setValue(entry_->progressValue());
    if (progress_bar_->format() != status) {
        progress_bar_->setFormat(status);
        // The bar announces its value itself; a changed status (such as
        // "Failed" at an unchanged value) reaches assistive technology as the
        // description.
        progress_bar_->setAccessibleDescription(status);
    }
    // The list of failures is built only when their number changed.
    const VtdlFileProgressModel* files = entry_->fileProgressModel();
    // Finished less completed gives the failed files, and the item's own failure adds one, so that
    // the failure of an empty directory, which has no file records, also changes the number. With
    // 5 finished, 3 completed and the item failed, this is 3.
    const quint32 failures = files->finishedCount() - files->completedCount() + (entry_->isFailed() ? 1 : 0);
    if (failures != tip_failures_) {
        tip_failures_ = failures;
        setToolTip(entry_->failureText());
    }
}

void VtdlDetailProgressWidget::applySizeLabel()
{
    QString text;
    // An open size can still have a number, the sum so far, which then follows the listing text. A
    // negative one is left out.
    if (!entry_->isSizeFixed())
        text += tr(" [Listing ...] ");
    if (entry_->displayedSize() >= 0)
        text += VtfsUtility::dataSizeText(entry_->displayedSize());
    size_label_->setText(text);
}
