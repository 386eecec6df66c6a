// Routes a download operation's per-file notifications to the entries that
// hold the files. It subscribes to the operation itself, so the window only
// hears what changes its own state: the first data of a pass (the transfer
// runs) and each failed file (the disk may be full). The notices come in
// through a queue worked off in slices (a large transfer sends them by the
// hundred thousand); the operation's ends reach the window through the
// router, in their place behind the progress before them.
#pragma once

#include "progress/VtdlAcceptedFiles.h"
#include "progress/VtdlDownloadEntryModel.h"
#include "window/VtdlProgressRouterQueue.h"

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
    // on, those of an earlier operation no more. Its ends are relayed by the
    // signals below once the entries have heard everything before them;
    // an earlier operation's ends, which may come late, are not.
    void follow(VtdlDownloadOperation* operation);
    // The operation followed is given up: nothing of it is routed any more.
    void unfollow();
    // No notice is waiting to be routed.
    bool idle() const { return queue_.idle(); }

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
    // The operation's own signals of the same names, relayed in order.
    void aborted(VtdlDownloadOperation* op);
    void disconnected(VtdlDownloadOperation* op);
    void completed(VtdlDownloadOperation* op);
    void failed(VtdlDownloadOperation* op);
    void listed(qlonglong sizeAccepted, qlonglong transferSizeAccepted, VtdlDownloadOperation* op);
    void downloadPerformed(VtdlDownloadOperation* op);
    void fileSystemExceptionThrown(QString title, QString message, bool disconnected);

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
    void subscribe(VtdlDownloadOperation* operation);
    void relay_ends(VtdlDownloadOperation* operation);
    // The notice belongs to the pass being routed.
    bool routes(const VtdlDownloadOperation* op) const { return op && op == operation_ && routing_; }
    // The ends of the operation followed as `generation`, whether its pass has
    // ended (and the operation gone) or not, are still news.
    bool follows(quint64 generation) const { return generation == generation_; }
    VtdlDownloadEntry* entry_for(const QString& fileName);
    void complete_empty_directories();
    bool was_skipped(const QString& fileName) const;

    VtdlDownloadEntryModel* entry_model_;
    VtdlAcceptedFiles accepted_files_;
    VtdlProgressRouterQueue queue_;
    QPointer<VtdlDownloadOperation> operation_;
    quint64 generation_ = 0;  // one for each operation followed
    bool routing_ = false;
    QPointer<VtdlDownloadEntry> current_entry_;
    QList<QPair<QString, quint16>> failed_files_;
    QStringList skipped_;
    bool skip_all_ = false;
    bool data_flowing_ = false;
};
