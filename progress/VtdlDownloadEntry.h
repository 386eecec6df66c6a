// State of one top-level item of the download (a file or a directory), fed by
// the download operation's events and read by the progress views.
#pragma once

#include "progress/VtdlFileProgressModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class VtdlDownloadEntryWidget;

class VtdlDownloadEntry : public QObject {
    Q_OBJECT
public:
    explicit VtdlDownloadEntry(bool showFullPath, QObject* parent = nullptr);

    const QString& fullPath() const { return m_fullPath; }
    const QString& baseDirectory() const { return m_baseDirectory; }
    const QString& name() const { return m_name; }
    QString displayName() const { return m_showFullPath ? m_fullPath : m_name; }
    qint64 totalSize() const { return m_totalSize; }
    bool isDirectory() const { return m_isDirectory; }
    bool isMixed() const { return m_mixed; }
    bool isListed() const { return m_listed; }
    bool isStarted() const { return m_started; }
    qint64 startedBytes() const { return m_startedBytes; }
    bool isSizeFixed() const { return m_sizeFixed; }
    qint64 transferred() const { return m_transferred; }
    qint64 rewound() const { return m_rewound; }
    bool isCompleted() const { return m_completed; }
    bool isFailed() const { return m_failed; }
    const QString& currentFile() const { return m_currentFile; }
    qint64 currentFileSize() const { return m_currentFileSize; }
    VtdlFileProgressModel* fileProgressModel() const { return m_fileProgressModel; }

    // The size the views show: what started files add up to while a mixed
    // directory's size is open, the total size otherwise.
    qint64 displayedSize() const;
    // Bytes counted as done for the totals.
    qint64 bytesDone() const;
    // The current file below the item (its first path element removed).
    QString currentFileBelowItem() const { return pathBelowItem(m_currentFile); }
    // A path of the download with its first element, the item, removed.
    static QString pathBelowItem(const QString& path);

    // Part of an accepted batch that also named other items: the entry's
    // bytes of it are not known yet. The owner of the batch resolves the
    // share once the sizes of the other names are known.
    int openShares() const { return m_openShares; }
    void resolveShare(qint64 bytes);
    // While the download is suspended, unfinished items say so.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended);
    // One line per failed file with the words of its reason; empty when
    // nothing failed.
    QString failureText(int maxLines = 10) const;

    bool contains(const QString& path) const;
    bool determineSizeFixed();
    bool determineFinished();
    int progressValue() const;
    QString statusText() const;
    // Every status text but the percentages, translated.
    static QStringList statusTexts();

    VtdlDownloadEntryWidget* entryWidget() const;
    void setEntryWidget(VtdlDownloadEntryWidget* widget);

signals:
    void fileInformationUpdated(const QString& name, bool dataOnly);
    void currentFileTransferChanged(const QString& path);

    void fileInformationDetermined(const QString& baseDirectory, const QString& name, qint64 size,
                                   bool isDirectory);
    void filesAccepted(qint64 size, qint64 acceptedBytes, quint64 numFiles, const QStringList& fileNames);
    void filesListed(bool whole);
    void fileTransferStarted(const QString& path, qint64 size);
    void dataTransferred(qint64 bytes);
    void fileTransferCompleted(const QString& path);
    void fileTransferFailed(const QString& path, quint16 reason);

public slots:
    void _onFileInformationDetermined(const QString& baseDirectory, const QString& name, qint64 size,
                                      bool isDirectory);
    void _onFilesAccepted(qint64 size, qint64 acceptedBytes, quint64 numFiles, const QStringList& fileNames);
    void _onFilesListed(bool whole);
    void _onFileTransferStarted(const QString& path, qint64 size);
    void _onDataTransferred(qint64 bytes);
    void _onFileTransferCompleted(const QString& path);
    void _onFileTransferFailed(const QString& path, quint16 reason);

private:
    bool finishFile(const QString& path, bool accepted, bool failure);
    bool isOwnEmptyDirectory(const QString& path) const;
    QByteArray traceName() const { return m_name.toUtf8(); }

    QPointer<VtdlDownloadEntryWidget> m_entryWidget;
    QString m_fullPath;
    QString m_baseDirectory;
    QString m_name;
    qint64 m_totalSize = -1;
    bool m_isDirectory = false;
    bool m_mixed = false;
    bool m_listed = false;
    bool m_started = false;
    qint64 m_startedBytes = 0;
    bool m_sizeFixed = false;
    qint64 m_transferred = 0;
    qint64 m_rewound = 0;
    bool m_completed = false;
    bool m_failed = false;
    bool m_suspended = false;
    int m_openShares = 0;
    QString m_currentFile;
    qint64 m_currentFileSize = 0;
    VtdlFileProgressModel* m_fileProgressModel;
    bool m_showFullPath;
};
