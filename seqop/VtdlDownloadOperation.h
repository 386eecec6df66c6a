// Copies every listed item into the chosen folder in one transfer, on the
// download queue's worker. Transfer callbacks become signals carrying the
// operation; request_stop (suspend) makes the transfer abort itself. The
// callbacks arrive through a private handler member rather than a private
// base, because the interface's names are those of the signals and would
// make every signal an overload set for the receivers.
#pragma once

#include "fs/base/VtfsTransferHandler.h"
#include "seqop/VtdlKeptFiles.h"
#include "seqop/VtdlSessionSequentialOperation.h"

#include <QDateTime>
#include <QStringList>
#include <atomic>
#include <vector>

namespace fs {
class VtfsZrpFileSystem;
}

class VtdlDownloadOperation : public VtdlSessionSequentialOperation {
    Q_OBJECT

public:
    // Option bits are named by their value: 8 is the bit the transfer request
    // reports as T125, not bit number 8 (value 256, which sets T25).
    static constexpr std::uint32_t kTransferFlags = 8;

    // What the user chose for a file that exists in the folder. Keep both
    // moves the existing file aside while the new one arrives, then gives
    // the new one the first free "name (n).ext" and puts the old one back.
    enum class OverwriteAnswer { Overwrite = 0, Skip = 1, KeepBoth = 2 };

    VtdlDownloadOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent);
    ~VtdlDownloadOperation() override;

    // User interface thread, before registration.
    void add_source(const QString& path) { sources_ << path; }
    void set_destination(const QString& path) { destination_ = path; }
    void set_record_path(const QString& path) { record_path_ = path; }
    // Where files moved aside for Keep both are journalled until they are
    // back; empty: not journalled.
    void set_kept_journal(const QString& path) { kept_.set_journal(path); }
    // Any thread: the suspend of the controller.
    // Any thread: the running transfer is woken and acts on the stop at
    // its next idle step, without waiting for a further event.
    void request_stop();

    const QStringList& sources() const { return sources_; }
    const QString& destination() const { return destination_; }
    const QString& record_path() const { return record_path_; }

    void exec() override;
    bool is_finished() const override { return finished_.load(); }
    bool is_background() const override { return true; }
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return QString(); }

signals:
    void recordingPathNotified(QString path, VtdlDownloadOperation* op);
    void transferStarted(QString fileName, qlonglong size, VtdlDownloadOperation* op);
    void dataTransferred(qlonglong size, VtdlDownloadOperation* op);
    void transferCompleted(QString fileName, VtdlDownloadOperation* op);
    void transferFailed(QString fileName, ushort reason, VtdlDownloadOperation* op);
    void aborted(VtdlDownloadOperation* op);
    void disconnected(VtdlDownloadOperation* op);
    void listed(qlonglong sizeAccepted, qlonglong transferSizeAccepted, VtdlDownloadOperation* op);
    void completed(VtdlDownloadOperation* op);
    void failed(VtdlDownloadOperation* op);
    void filesAccepted(qlonglong size, qlonglong transferSize, qulonglong numFiles, QStringList fileNames,
                       VtdlDownloadOperation* op);
    void filesAcceptedFileNames(QStringList fileNames, VtdlDownloadOperation* op);
    void filesAcceptedDir(qulonglong numDirs, qulonglong numEmptyDirs, VtdlDownloadOperation* op);
    void overwriteConfirmationRequested(QString sourcePath, qlonglong sourceSize, QDateTime sourceDateAndTime,
                                        QString targetPath, qlonglong targetSize, QDateTime targetDateAndTime,
                                        QString destinationPath, VtdlDownloadOperation* op);
    void fileConfirmationRequested(uint sourceIndex, QString sourcePath, bool sourceDir, qlonglong sourceSize,
                                   QDateTime sourceDateAndTime, bool targetFound, QString targetPath, bool targetDir,
                                   qlonglong targetSize, QDateTime targetDateAndTime, QString destinationPath,
                                   bool toRemote, VtdlDownloadOperation* op);
    void downloadPerformed(VtdlDownloadOperation* operation);

public slots:
    void onFinished();
    // User interface thread: the answer to the open overwrite question.
    void onOverwriteResponded(int answer, bool toAll);

private:
    // The transfer handler of copy_from: each callback emits the signal of
    // the same name with the operation appended.
    class TransferHandler : public VtfsTransferHandler {
    public:
        explicit TransferHandler(VtdlDownloadOperation& operation) : op_(operation) {}

        bool is_stop_requested() override;
        void recordingPathNotified(const QString& path) override;
        void transferStarted(const QString& file_name, qint64 size) override;
        void dataTransferred(qint64 size) override;
        void transferCompleted(const QString& file_name) override;
        void transferFailed(const QString& file_name, quint16 reason) override;
        void aborted() override;
        void disconnected() override;
        void listed(qint64 size_accepted, qint64 transfer_size_accepted) override;
        void completed() override;
        void failed() override;
        void filesAccepted(qint64 size, qint64 transfer_size, quint64 file_count,
                           const QStringList& file_names) override;
        void filesAcceptedDir(quint64 directory_count, quint64 empty_directory_count) override;
        bool overwriteConfirmationRequested(const QString& source_path, qint64 source_size,
                                            const QDateTime& source_time, const QString& target_path,
                                            qint64 target_size, const QDateTime& target_time,
                                            const QString& destination_path, bool& to_all) override;
        bool fileConfirmationRequested(quint32 source_index, const QString& source_path, bool source_is_directory,
                                       qint64 source_size, const QDateTime& source_time, bool target_found,
                                       const QString& target_path, bool target_is_directory, qint64 target_size,
                                       const QDateTime& target_time, const QString& destination_path,
                                       bool to_remote) override;

    private:
        VtdlDownloadOperation& op_;
    };

    void download();
    // Worker thread: the overwrite question, put to the window when one
    // listens and answered "no" at once otherwise.
    bool ask_overwrite(const QString& source_path, qint64 source_size, const QDateTime& source_time,
                       const QString& target_path, qint64 target_size, const QDateTime& target_time,
                       const QString& destination_path, bool& to_all);
    bool keep_both(const QString& target_path);
    // The file `name` (relative to the destination) has ended: its kept file
    // goes back, the new one (when it arrived) to a free name beside it.
    void settle_kept(const QString& name);

    std::atomic<bool> finished_{false};
    std::atomic<bool> stop_requested_{false};
    fs::VtfsZrpFileSystem* file_system_;
    QStringList sources_;
    QString destination_;
    QString record_path_;
    std::atomic<bool> proxy_ended_{false};
    std::atomic<bool> waiting_for_answer_{false};
    std::atomic<int> answer_{0};
    std::atomic<bool> answer_to_all_{false};
    // Worker thread only.
    bool keep_both_for_all_ = false;
    VtdlKeptFiles kept_;
    TransferHandler handler_{*this};
};
