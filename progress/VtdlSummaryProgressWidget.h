// Placeholder beside the detail widget; it takes the same events and shows
// nothing.
#pragma once

#include <QStringList>
#include "widgets/VtqwWidget.h"

// Declares a slot for each transfer event, so a sender can pass events on without a special case
// for this widget. It adds no data members, so nothing of an event is kept, and it starts hidden.
class VtdlSummaryProgressWidget : public VtqwWidget {
    Q_OBJECT
public:
    explicit VtdlSummaryProgressWidget(QWidget* parent = nullptr);

public slots:
    void _onFileInformationDetermined(const QString& dirPath, const QString& fileName, qint64 size, bool directory);
    void _onFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles, const QStringList& fileNames);
    void _onFilesListed(bool whole);
    void _onFileTransferStarted(const QString& fileName, qint64 size);
    void _onDataTransferred(qint64 sizeTransferred);
    void _onFileTransferCompleted(const QString& fileName);
    void _onFileTransferFailed(const QString& fileName, quint16 reason);
};
