// Routes a download operation's per-file notifications to the entries that
// hold the files. It subscribes to the operation itself, so the window only
// hears what changes its own state: the first data of a pass (the transfer
// runs) and each failed file (the disk may be full).
#pragma once

#include "progress/VtdlAcceptedFiles.h"
#include "progress/VtdlDownloadEntryModel.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

class VtdlDownloadEntry;
class VtdlDownloadOperation;

class VtdlProgressRouter : public QObject {
    Q_OBJECT

public:
    VtdlProgressRouter(VtdlDownloadEntryModel* model, QObject* parent);

    // A new pass: the operation's notifications go to the entries from now
    // on, those of an earlier operation no more. Subscribe before anyone
    // else hears the operation, so that the entries are up to date when the
    // others are told.
    void follow(VtdlDownloadOperation* operation);

    VtdlDownloadEntry* find_download(const QString& name);
    // The model's totals with the accepted bytes not yet settled per entry.
    VtdlDownloadEntryModel::Totals totals() const { return accepted_files_.totals(); }
    // The files of this pass that failed, with their reasons.
    const QList<QPair<QString, quint16>>& failed_files() const { return failed_files_; }
    // The user answered Skip for `name` (relative to the destination);
    // to_all: for every file of the pass that exists in the folder.
    void note_skipped(const QString& name, bool to_all);

signals:
    void dataFlowing();
    void fileFailed(QString fileName, quint16 reason);

private slots:
    void _onDownloadTransferStarted(QString fileName, qlonglong size, VtdlDownloadOperation* op);
    void _onDownloadDataTransferred(qlonglong size, VtdlDownloadOperation* op);
    void _onDownloadTransferCompleted(QString fileName, VtdlDownloadOperation* op);
    void _onDownloadTransferFailed(QString fileName, ushort reason, VtdlDownloadOperation* op);
    void _onDownloadFilesAccepted(qlonglong size, qlonglong transferSize, qulonglong numFiles, QStringList fileNames,
                                  VtdlDownloadOperation* op);
    void _onDownloadFilesAcceptedDir(qulonglong numDirs, qulonglong numEmptyDirs, VtdlDownloadOperation* op);
    void _onDownloadListed(qlonglong sizeAccepted, qlonglong transferSizeAccepted, VtdlDownloadOperation* op);
    void _onDownloadCompleted(VtdlDownloadOperation* op);
    void _onDownloadEnded(VtdlDownloadOperation* op);

private:
    VtdlDownloadEntry* entry_for(const QString& fileName);
    void complete_empty_directories();
    bool was_skipped(const QString& fileName) const;

    VtdlDownloadEntryModel* entry_model_;
    VtdlAcceptedFiles accepted_files_;
    QPointer<VtdlDownloadOperation> operation_;
    QPointer<VtdlDownloadEntry> current_entry_;
    QList<QPair<QString, quint16>> failed_files_;
    QStringList skipped_;
    bool skip_all_ = false;
    bool data_flowing_ = false;
};
