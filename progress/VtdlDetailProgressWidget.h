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

    VtqwLabel* iconLabel() const { return m_iconLabel; }
    VtqwLabel* nameLabel() const { return m_nameLabel; }
    VtqwLabel* currentFileLabel() const { return m_currentFileLabel; }
    VtqwLabel* sizeLabel() const { return m_sizeLabel; }
    QProgressBar* progressBar() const { return m_progressBar; }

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

    QPointer<VtdlDownloadEntry> m_entry;
    VtqwLabel* m_iconLabel;
    VtqwLabel* m_nameLabel;
    VtqwLabel* m_currentFileLabel;
    VtqwLabel* m_sizeLabel;
    QProgressBar* m_progressBar;
    QString m_currentFileText;
    int m_dirty = 0;
    quint32 m_tipFailures = 0;
    QTimer m_updateTimer;
    QElapsedTimer m_sinceApplied;
};
