// One item of the list style: icon, name, current file, size and progress bar.
#pragma once

#include "widgets/VtqwLabel.h"
#include "widgets/VtqwWidget.h"

#include <QPointer>
#include <QProgressBar>
#include <QStringList>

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

public slots:
    void _onFileInformationDetermined(const QString& dirPath, const QString& fileName, qint64 size, bool directory);
    void _onFilesAccepted(qint64 size, qint64 transferSize, quint64 numFiles, const QStringList& fileNames);
    void _onFilesListed(bool whole);
    void _onFileTransferStarted(const QString& fileName, qint64 size);
    void _onDataTransferred(qint64 sizeTransferred);
    void _onFileTransferCompleted(const QString& fileName);
    void _onFileTransferFailed(const QString& fileName, quint16 reason);

private:
    void refreshSizeLabel();
    void refreshProgressBar();
    void fileFinished();

    QPointer<VtdlDownloadEntry> m_entry;
    VtqwLabel* m_iconLabel;
    VtqwLabel* m_nameLabel;
    VtqwLabel* m_currentFileLabel;
    VtqwLabel* m_sizeLabel;
    QProgressBar* m_progressBar;
};
