// One item of the list style: icon, name, current file, size and progress bar.
#pragma once

#include "widgets/VtqwLabel.h"
#include "widgets/VtqwWidget.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>

class VtdlDownloadEntry;

class VtdlDetailProgressWidget : public VtqwWidget {
    Q_OBJECT
public:
    explicit VtdlDetailProgressWidget(VtdlDownloadEntry* entry, QWidget* parent = nullptr);

    VtqwLabel* iconLabel() const { return icon_label_; }
    VtqwLabel* nameLabel() const { return name_label_; }
    VtqwLabel* currentFileLabel() const { return current_file_label_; }
    VtqwLabel* sizeLabel() const { return size_label_; }
    QProgressBar* progressBar() const { return progress_bar_; }

    // Bar, status and tooltip from the entry's state, at the next update.
    void refreshState();
    // Applies what is waiting for the next update now.
    void flush();

public slots:
    void _onFileInformationDetermined(const QString& dirPath, const QString& fileName, qint64 size, bool directory);
    void _onFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles, const QStringList& fileNames);
    void _onFilesListed(bool whole);
    void _onFileTransferStarted(const QString& fileName, qint64 size);
    void _onDataTransferred(qint64 sizeTransferred);
    void _onFileTransferCompleted(const QString& fileName);
    void _onFileTransferFailed(const QString& fileName, quint16 reason);

private:
    enum Part { SizeLabel = 1, CurrentFile = 2, Bar = 4 };

    // Per-file events come thousands of times a second; a shown widget takes
    // them in at the views' update rate, so that a file start does not lay
    // out and repaint the row each time.
    void schedule(int parts);
    void applySizeLabel();
    void applyProgressBar();
    void fileFinished();

    QPointer<VtdlDownloadEntry> entry_;
    VtqwLabel* icon_label_;
    VtqwLabel* name_label_;
    VtqwLabel* current_file_label_;
    VtqwLabel* size_label_;
    QProgressBar* progress_bar_;
    QString current_file_text_;
    int dirty_ = 0;
    quint32 tip_failures_ = 0;
    QTimer update_timer_;
    QElapsedTimer since_applied_;
};
