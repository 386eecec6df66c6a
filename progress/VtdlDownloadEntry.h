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

    const QString& fullPath() const { return full_path_; }
    const QString& baseDirectory() const { return base_directory_; }
    const QString& name() const { return name_; }
    QString displayName() const { return show_full_path_ ? full_path_ : name_; }
    qint64 totalSize() const { return total_size_; }
    bool isDirectory() const { return is_directory_; }
    bool isMixed() const { return mixed_; }
    bool isListed() const { return listed_; }
    bool isStarted() const { return started_; }
    qint64 startedBytes() const { return started_bytes_; }
    bool isSizeFixed() const { return size_fixed_; }
    qint64 transferred() const { return transferred_; }
    qint64 rewound() const { return rewound_; }
    bool isCompleted() const { return completed_; }
    bool isFailed() const { return failed_; }
    const QString& currentFile() const { return current_file_; }
    qint64 currentFileSize() const { return current_file_size_; }
    VtdlFileProgressModel* fileProgressModel() const { return file_progress_model_; }

    // The size the views show: what started files add up to while a mixed
    // directory's size is open, the total size otherwise.
    qint64 displayedSize() const;
    // Bytes counted as done for the totals.
    qint64 bytesDone() const;
    // The current file below the item (its first path element removed).
    QString currentFileBelowItem() const { return pathBelowItem(current_file_); }
    // A path of the download with its first element, the item, removed.
    static QString pathBelowItem(const QString& path);

    // Part of an accepted batch that also named other items: the entry's
    // bytes of it are not known yet. The owner of the batch resolves the
    // share once the sizes of the other names are known.
    int openShares() const { return open_shares_; }
    void resolveShare(qint64 bytes);
    // While the download is suspended, unfinished items say so.
    bool isSuspended() const { return suspended_; }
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
    QByteArray traceName() const { return name_.toUtf8(); }

    QPointer<VtdlDownloadEntryWidget> entry_widget_;
    QString full_path_;
    QString base_directory_;
    QString name_;
    qint64 total_size_ = -1;
    bool is_directory_ = false;
    bool mixed_ = false;
    bool listed_ = false;
    bool started_ = false;
    qint64 started_bytes_ = 0;
    bool size_fixed_ = false;
    qint64 transferred_ = 0;
    qint64 rewound_ = 0;
    bool completed_ = false;
    bool failed_ = false;
    bool suspended_ = false;
    int open_shares_ = 0;
    QString current_file_;
    qint64 current_file_size_ = 0;
    VtdlFileProgressModel* file_progress_model_;
    bool show_full_path_;
};
