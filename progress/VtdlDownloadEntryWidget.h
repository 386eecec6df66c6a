// A download item in the list style: the detail widget and the hidden summary
// widget, fed with every change of the entry.
#pragma once

#include <QPointer>
#include <QStringList>
#include "widgets/VtqwWidget.h"

class VtdlDetailProgressWidget;
class VtdlDownloadEntry;
class VtdlSummaryProgressWidget;

class VtdlDownloadEntryWidget : public VtqwWidget {
    Q_OBJECT
public:
    explicit VtdlDownloadEntryWidget(VtdlDownloadEntry* entry, QWidget* parent = nullptr);

    VtdlDownloadEntry* entry() const { return entry_.data(); }
    VtdlDetailProgressWidget* detailWidget() const { return detail_widget_; }
    VtdlSummaryProgressWidget* summaryWidget() const { return summary_widget_; }

    // Called by the entry after it has applied an event.
    void forwardFileInformationDetermined(const QString& dirPath, const QString& fileName, qint64 size,
                                          bool directory);
    void forwardFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles, const QStringList& fileNames);
    void forwardFilesListed(bool whole);
    void forwardFileTransferStarted(const QString& fileName, qint64 size);
    void forwardDataTransferred(qint64 sizeTransferred);
    void forwardFileTransferCompleted(const QString& fileName);
    void forwardFileTransferFailed(const QString& fileName, quint16 reason);
    // A change of the item's state without a transfer event (suspended).
    void forwardStateChanged();

public slots:
    void _onDoubleClicked();

private:
    QPointer<VtdlDownloadEntry> entry_;
    VtdlDetailProgressWidget* detail_widget_;
    VtdlSummaryProgressWidget* summary_widget_;
};
