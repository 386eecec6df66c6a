// Events of one transfer, called by the transfer operation on the thread that
// pumps it (never with a lock of the transfer held). Sizes are signed 64-bit,
// dates and times UTC.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

// The calls arrive on the pumping thread, so an implementation that shares its stored values with
// another thread has to synchronize them.
class VtfsTransferHandler {
public:
    virtual ~VtfsTransferHandler() = default;

    // The stop request is asked for, not pushed: the implementation keeps the wish and returns it
    // when called.
    virtual bool is_stop_requested() = 0;
    virtual void recordingPathNotified(const QString& path) = 0;
    virtual void transferStarted(const QString& file_name, qint64 size) = 0;
    // Carries no file name; progress shown per file needs the name remembered from
    // transferStarted.
    virtual void dataTransferred(qint64 size) = 0;
    virtual void transferCompleted(const QString& file_name) = 0;
    // The code has the type that fs::reasonText takes, so it can be turned into user text without
    // conversion.
    virtual void transferFailed(const QString& file_name, quint16 reason) = 0;
    virtual void aborted() = 0;
    virtual void disconnected() = 0;
    virtual void listed(qint64 size_accepted, qint64 transfer_size_accepted) = 0;
    virtual void completed() = 0;
    virtual void failed() = 0;
    virtual void filesAccepted(qint64 size, qint64 transfer_size, quint64 file_count, const QStringList& file_names) = 0;
    virtual void filesAcceptedDir(quint64 directory_count, quint64 empty_directory_count) = 0;
    // The answer has two parts, the returned bool and to_all. An implementation that does not
    // write to_all leaves the caller's value in place.
    virtual bool overwriteConfirmationRequested(const QString& source_path, qint64 source_size,
                                                const QDateTime& source_time, const QString& target_path,
                                                qint64 target_size, const QDateTime& target_time,
                                                const QString& destination_path, bool& to_all) = 0;
    // Check target_found before relying on the target's path, size or time. There is no to_all
    // here, so the answer is a single bool.
    virtual bool fileConfirmationRequested(quint32 source_index, const QString& source_path, bool source_is_directory,
                                           qint64 source_size, const QDateTime& source_time, bool target_found,
                                           const QString& target_path, bool target_is_directory, qint64 target_size,
                                           const QDateTime& target_time, const QString& destination_path,
                                           bool to_remote) = 0;
};
