// The records a download keeps across launches: the proxy's record file of
// this pass and of the pass before, and the index entry with its lock that
// ties them to one server, session and save folder.
#pragma once

#include "app/VtdlRecordIndex.h"

#include <QDateTime>
#include <QString>
#include <memory>

class VtdlDownloadRecords {
public:
    VtdlDownloadRecords() = default;
    VtdlDownloadRecords(const VtdlDownloadRecords&) = delete;
    VtdlDownloadRecords& operator=(const VtdlDownloadRecords&) = delete;

    // Takes the lock of this download and the record to continue from;
    // false when another window holds the lock.
    bool claim(const QString& host, quint16 port, const QString& session_id, const QString& save_to,
               const QDateTime& now);
    // The lock was refused: the index entry and records belong to the
    // window that holds it.
    void give_up();
    // The proxy writes a new record: the one before it is kept until then,
    // the one before that goes.
    void replace(const QString& path);
    // At the end of the teardown: a completed download's records go, an
    // incomplete one's last record stays in the index for the next launch.
    void settle(bool completed);

    const QString& record_path() const { return record_path_; }
    const QString& prev_record_path() const { return prev_record_path_; }
    // Empty unless this window holds the download's lock.
    QString kept_journal_path() const
    {
        return record_index_ && record_index_->holds_lock() ? record_index_->kept_path(record_key_) : QString();
    }

private:
    void note_record_path();
    void cleanup_prev_record_file();
    void cleanup_record_file();

    QString record_path_;
    QString prev_record_path_;
    std::unique_ptr<vtdl::VtdlRecordIndex> record_index_;
    QString record_key_;
};
