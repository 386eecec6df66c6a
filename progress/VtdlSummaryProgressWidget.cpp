/*
 * Sets up a hidden, fixed-width widget whose event slots do nothing.
 */
#include "progress/VtdlSummaryProgressWidget.h"

VtdlSummaryProgressWidget::VtdlSummaryProgressWidget(QWidget* parent) : VtqwWidget(parent)
{
    setFixedWidth(620);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An explicit hide() keeps the widget hidden when its parent is shown; it has to be shown
    // itself to appear.
    hide();
}

// The bodies are empty, but the code moc generates calls each slot, so a declared one needs a
// definition to link.
void VtdlSummaryProgressWidget::_onFileInformationDetermined(const QString&, const QString&, qint64, bool) {}
void VtdlSummaryProgressWidget::_onFilesAccepted(qint64, qint64, quint64, const QStringList&) {}
void VtdlSummaryProgressWidget::_onFilesListed(bool) {}
void VtdlSummaryProgressWidget::_onFileTransferStarted(const QString&, qint64) {}
void VtdlSummaryProgressWidget::_onDataTransferred(qint64) {}
void VtdlSummaryProgressWidget::_onFileTransferCompleted(const QString&) {}
void VtdlSummaryProgressWidget::_onFileTransferFailed(const QString&, quint16) {}
