/*
 * Ties the proxy's record files to an index entry, so that a later launch can continue an
 * incomplete download. A claim comes first and finds the earlier record; replace() then shifts
 * current to previous for each new record, and settle() keeps or deletes what is left. The index's
 * store() and remove() are called only while its lock is held.
 */
#include "window/VtdlDownloadRecords.h"

#include "app/VtdlApplicationLog.h"

#include <QFile>
#include <QFileInfo>

bool VtdlDownloadRecords::claim(const QString& host, quint16 port, const QString& session_id, const QString& save_to,
                                const QDateTime& now)
{
    qDebug("vtdl::downloader::claim_record ...");
    // Built at the first claim and kept for later ones, so pruning runs once per index; after
    // give_up() the next claim builds a new one.
    if (!record_index_) {
        record_index_ = std::make_unique<vtdl::VtdlRecordIndex>(
            vtdl::VtdlRecordIndex::beside_proxy_log(vtdl::VtdlApplicationLog::default_directory()));
        record_index_->prune(now);
    }
    record_key_ = vtdl::VtdlRecordIndex::key(host, port, session_id, save_to);
    if (!record_index_->claim(record_key_)) {
        qInfo("vtdl::downloader::claim_record refused [running_elsewhere].");
        return false;
    }
    // A record of this window's own (a resume) stays the one to continue from.
    if (record_path_.isEmpty()) {
        record_path_ = record_index_->find(record_key_);
        if (!record_path_.isEmpty())
            qInfo("vtdl::downloader::claim_record continues from %s.",
                  qUtf8Printable(QFileInfo(record_path_).fileName()));
    }
    qDebug("vtdl::downloader::claim_record done.");
    return true;
}

void VtdlDownloadRecords::give_up()
{
    record_key_.clear();
    record_index_.reset();
}

void VtdlDownloadRecords::replace(const QString& path)
{
    // Must run before the shift, which overwrites the older path. With A previous and B current,
    // replace(C) deletes A, makes B previous and stores C in the index.
    cleanup_prev_record_file();
    prev_record_path_ = record_path_;
    record_path_ = path;
    note_record_path();
}

void VtdlDownloadRecords::note_record_path()
{
    if (record_index_ && record_index_->holds_lock() && !record_path_.isEmpty())
        record_index_->store(record_key_, record_path_);
}

void VtdlDownloadRecords::settle(bool completed)
{
    cleanup_prev_record_file();
    const bool keep = !completed && record_index_ && record_index_->holds_lock() && !record_path_.isEmpty();
    if (keep) {
        note_record_path();
        qDebug("vtdl::downloader::settle_record_files kept (path=%s).", qUtf8Printable(record_path_));
        // Forgets the path only: the file stays on disk for a later claim to find through the
        // index.
        record_path_.clear();
    } else {
        cleanup_record_file();
        if (record_index_ && record_index_->holds_lock())
            record_index_->remove(record_key_);
    }
    // Comes last, because the branches above still ask holds_lock().
    if (record_index_)
        record_index_->release();
}

namespace {

void remove_record_file(const char* name, const char* empty_reason, QString& path)
{
    if (path.isEmpty()) {
        qDebug("vtdl::downloader::%s skipped [%s].", name, empty_reason);
        return;
    }
    // Asked before the removal, so that the log tells a missing file from one that could not be
    // removed.
    const bool existed = QFileInfo::exists(path);
    const bool removed = QFile::remove(path);
    qDebug("vtdl::downloader::%s performed (path=%s removed=%d exists=%d).", name, qUtf8Printable(path),
           removed ? 1 : 0, existed ? 1 : 0);
    // Cleared even when the removal failed, so it is not tried again.
    path.clear();
}

}  // namespace

void VtdlDownloadRecords::cleanup_prev_record_file()
{
    remove_record_file("cleanup_prev_record_file", "prev_record_path_empty", prev_record_path_);
}

void VtdlDownloadRecords::cleanup_record_file()
{
    remove_record_file("cleanup_record_file", "record_path_empty", record_path_);
}
