#include "progress/VtdlDownloadEntryWidget.h"

#include "progress/VtdlDetailProgressWidget.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlSummaryProgressWidget.h"

#include <QVBoxLayout>

VtdlDownloadEntryWidget::VtdlDownloadEntryWidget(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwWidget(parent),
      m_entry(entry),
      m_detailWidget(new VtdlDetailProgressWidget(entry, this)),
      m_summaryWidget(new VtdlSummaryProgressWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detailWidget);
    layout->addWidget(m_summaryWidget);
    if (entry)
        entry->setEntryWidget(this);
    connect(this, &VtdlDownloadEntryWidget::doubleClicked, this, &VtdlDownloadEntryWidget::_onDoubleClicked);
}

void VtdlDownloadEntryWidget::forwardFileInformationDetermined(const QString& dirPath, const QString& fileName,
                                                               qint64 size, bool directory)
{
    m_detailWidget->_onFileInformationDetermined(dirPath, fileName, size, directory);
    m_summaryWidget->_onFileInformationDetermined(dirPath, fileName, size, directory);
}

void VtdlDownloadEntryWidget::forwardFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles,
                                                   const QStringList& fileNames)
{
    m_detailWidget->_onFilesAccepted(size, transferSize, numFiles, fileNames);
    m_summaryWidget->_onFilesAccepted(size, transferSize, numFiles, fileNames);
}

void VtdlDownloadEntryWidget::forwardFilesListed(bool whole)
{
    m_detailWidget->_onFilesListed(whole);
    m_summaryWidget->_onFilesListed(whole);
}

void VtdlDownloadEntryWidget::forwardFileTransferStarted(const QString& fileName, qint64 size)
{
    m_detailWidget->_onFileTransferStarted(fileName, size);
    m_summaryWidget->_onFileTransferStarted(fileName, size);
}

void VtdlDownloadEntryWidget::forwardDataTransferred(qint64 sizeTransferred)
{
    m_detailWidget->_onDataTransferred(sizeTransferred);
    m_summaryWidget->_onDataTransferred(sizeTransferred);
}

void VtdlDownloadEntryWidget::forwardFileTransferCompleted(const QString& fileName)
{
    m_detailWidget->_onFileTransferCompleted(fileName);
    m_summaryWidget->_onFileTransferCompleted(fileName);
}

void VtdlDownloadEntryWidget::forwardFileTransferFailed(const QString& fileName, quint16 reason)
{
    m_detailWidget->_onFileTransferFailed(fileName, reason);
    m_summaryWidget->_onFileTransferFailed(fileName, reason);
}

void VtdlDownloadEntryWidget::forwardStateChanged()
{
    m_detailWidget->refreshState();
}

void VtdlDownloadEntryWidget::_onDoubleClicked()
{
    VtdlDirectoryProgressDialog::openFor(m_entry.data(), this);
}
