/*
 * Stacks the detail view of one entry above a summary view and passes the transfer events on to
 * both. The forward methods call the children's slots directly, detail first, so both have been
 * called by the time a forward returns. A state change goes to the detail view alone, and a double
 * click opens the directory dialog for the entry.
 */
#include "progress/VtdlDownloadEntryWidget.h"

#include "progress/VtdlDetailProgressWidget.h"
#include "progress/VtdlDirectoryProgressDialog.h"
#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlSummaryProgressWidget.h"

#include <QVBoxLayout>

VtdlDownloadEntryWidget::VtdlDownloadEntryWidget(VtdlDownloadEntry* entry, QWidget* parent)
    : VtqwWidget(parent),
      entry_(entry),
      detail_widget_(new VtdlDetailProgressWidget(entry, this)),
      summary_widget_(new VtdlSummaryProgressWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    // Without margins the two children use the whole area of this widget.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_widget_);
    layout->addWidget(summary_widget_);
    // With a null entry both children are still built, but nothing is registered. Otherwise the
    // entry is told of its widget, which it keeps in a QPointer and so does not own.
    if (entry)
        entry->setEntryWidget(this);
    connect(this, &VtdlDownloadEntryWidget::doubleClicked, this, &VtdlDownloadEntryWidget::_onDoubleClicked);
}

void VtdlDownloadEntryWidget::forwardFileInformationDetermined(const QString& dirPath, const QString& fileName,
                                                               qint64 size, bool directory)
{
    detail_widget_->_onFileInformationDetermined(dirPath, fileName, size, directory);
    summary_widget_->_onFileInformationDetermined(dirPath, fileName, size, directory);
}

void VtdlDownloadEntryWidget::forwardFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles,
                                                   const QStringList& fileNames)
{
    detail_widget_->_onFilesAccepted(size, transferSize, numFiles, fileNames);
    summary_widget_->_onFilesAccepted(size, transferSize, numFiles, fileNames);
}

void VtdlDownloadEntryWidget::forwardFilesListed(bool whole)
{
    detail_widget_->_onFilesListed(whole);
    summary_widget_->_onFilesListed(whole);
}

void VtdlDownloadEntryWidget::forwardFileTransferStarted(const QString& fileName, qint64 size)
{
    detail_widget_->_onFileTransferStarted(fileName, size);
    summary_widget_->_onFileTransferStarted(fileName, size);
}

void VtdlDownloadEntryWidget::forwardDataTransferred(qint64 sizeTransferred)
{
    detail_widget_->_onDataTransferred(sizeTransferred);
    summary_widget_->_onDataTransferred(sizeTransferred);
}

void VtdlDownloadEntryWidget::forwardFileTransferCompleted(const QString& fileName)
{
    detail_widget_->_onFileTransferCompleted(fileName);
    summary_widget_->_onFileTransferCompleted(fileName);
}

void VtdlDownloadEntryWidget::forwardFileTransferFailed(const QString& fileName, quint16 reason)
{
    detail_widget_->_onFileTransferFailed(fileName, reason);
    summary_widget_->_onFileTransferFailed(fileName, reason);
}

void VtdlDownloadEntryWidget::forwardStateChanged()
{
    // The call carries no data of its own, and only the detail view was handed the entry at
    // construction.
    detail_widget_->refreshState();
}

void VtdlDownloadEntryWidget::_onDoubleClicked()
{
    // This passes null when the widget was built without an entry.
    VtdlDirectoryProgressDialog::openFor(entry_.data(), this);
}
