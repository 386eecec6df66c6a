#include "progress/VtdlDetailProgressWidget.h"

#include "fs/base/VtfsUtility.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlProgressTrace.h"
#include "progress/VtdlRowUpdateThrottle.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

VtdlDetailProgressWidget::VtdlDetailProgressWidget(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwWidget(parent),
      m_entry(entry),
      m_iconLabel(new VtqwLabel(this)),
      m_nameLabel(new VtqwLabel(this)),
      m_currentFileLabel(new VtqwLabel(this)),
      m_sizeLabel(new VtqwLabel(this)),
      m_progressBar(new QProgressBar(this))
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(m_iconLabel);
    row->addWidget(m_nameLabel);
    row->addWidget(m_currentFileLabel);
    row->addStretch();
    row->addWidget(m_sizeLabel);
    layout->addLayout(row);

    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignHCenter);
    m_progressBar->setFormat(tr("Waiting ..."));
    m_progressBar->setOrientation(Qt::Horizontal);
    m_progressBar->setAccessibleName(tr("Progress"));
    m_progressBar->setAccessibleDescription(m_progressBar->format());
    layout->addWidget(m_progressBar);

    setFixedWidth(620);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_updateTimer.setSingleShot(true);
    connect(&m_updateTimer, &QTimer::timeout, this, &VtdlDetailProgressWidget::flush);
}

void VtdlDetailProgressWidget::schedule(int parts)
{
    m_dirty |= parts;
    if (m_updateTimer.isActive())
        return;
    // Hidden, nothing is laid out or painted: the texts are set at once.
    const qint64 waited = m_sinceApplied.isValid() ? m_sinceApplied.elapsed() : VtdlRowUpdateThrottle::intervalMs;
    if (!isVisible() || waited >= VtdlRowUpdateThrottle::intervalMs)
        flush();
    else
        m_updateTimer.start(int(VtdlRowUpdateThrottle::intervalMs - waited));
}

void VtdlDetailProgressWidget::flush()
{
    m_updateTimer.stop();
    const int dirty = m_dirty;
    m_dirty = 0;
    if (dirty == 0 || !m_entry)
        return;
    m_sinceApplied.start();
    if (dirty & SizeLabel)
        applySizeLabel();
    if (dirty & CurrentFile)
        m_currentFileLabel->setText(m_currentFileText);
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
    m_iconLabel->setPixmap(QIcon(icon).pixmap(16, 16));
    m_iconLabel->setAccessibleName(directory ? tr("Folder") : tr("File"));
    if (m_entry) {
        m_nameLabel->setText(m_entry->displayName());
        m_progressBar->setAccessibleName(tr("Progress of %1").arg(m_entry->displayName()));
    }
    if (size >= 0)
        m_sizeLabel->setText(VtfsUtility::dataSizeText(size));
    VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_file_info_determined done.");
}

void VtdlDetailProgressWidget::_onFilesAccepted(qint64, qint64, quint64, const QStringList&)
{
    if (!m_entry || !m_entry->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_files_accepted skipped [not_dir].");
        return;
    }
    schedule(SizeLabel);
}

void VtdlDetailProgressWidget::_onFilesListed(bool)
{
    if (!m_entry || !m_entry->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_files_listed skipped [not_dir].");
        return;
    }
    schedule(SizeLabel | Bar);
}

void VtdlDetailProgressWidget::_onFileTransferStarted(const QString& fileName, qint64 size)
{
    if (!m_entry || !m_entry->isDirectory()) {
        VTDL_TRACE("vtdl::dl::dl_detial_wdgt::on_file_transfer_started skipped [not_dir].");
        return;
    }
    m_currentFileText = VtdlDownloadEntry::pathBelowItem(fileName) + QStringLiteral(" (") +
                        VtfsUtility::dataSizeText(size) + QLatin1Char(')');
    schedule(SizeLabel | CurrentFile | Bar);
}

void VtdlDetailProgressWidget::_onDataTransferred(qint64)
{
    if (!m_entry || m_entry->displayedSize() <= 0) {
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
    m_currentFileText.clear();
    schedule(CurrentFile | Bar | SizeLabel);
    // The item's own outcome is shown at once, like the models' forced updates.
    if (m_entry && (m_entry->isCompleted() || m_entry->isFailed()))
        flush();
}

void VtdlDetailProgressWidget::applyProgressBar()
{
    const QString status = m_entry->statusText();
    m_progressBar->setValue(m_entry->progressValue());
    if (m_progressBar->format() != status) {
        m_progressBar->setFormat(status);
        // The bar announces its value itself; a changed status (such as
        // "Failed" at an unchanged value) reaches assistive technology as the
        // description.
        m_progressBar->setAccessibleDescription(status);
    }
    // The list of failures is built only when their number changed.
    const VtdlFileProgressModel* files = m_entry->fileProgressModel();
    const quint32 failures = files->finishedCount() - files->completedCount() + (m_entry->isFailed() ? 1 : 0);
    if (failures != m_tipFailures) {
        m_tipFailures = failures;
        setToolTip(m_entry->failureText());
    }
}

void VtdlDetailProgressWidget::applySizeLabel()
{
    QString text;
    if (!m_entry->isSizeFixed())
        text += tr(" [Listing ...] ");
    if (m_entry->displayedSize() >= 0)
        text += VtfsUtility::dataSizeText(m_entry->displayedSize());
    m_sizeLabel->setText(text);
}
