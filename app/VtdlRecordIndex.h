// The client's index of the proxy's record files: which record continues the
// download of one server, session and save folder after the window has gone.
// One entry file per key, holding the record path the proxy announced last,
// and a lock beside it that one running window holds from the folder choice
// to its end. The key is a hash, so the session identifier is never stored.
#pragma once

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <memory>

namespace vtdl {

class VtdlRecordIndex {
public:
    static constexpr int kMaxAgeDays = 30;

    // `index_directory` holds entries and locks; `records_directory` is the
    // proxy's records folder, the only place a found record may be in.
    VtdlRecordIndex(const QString& index_directory, const QString& records_directory);
    ~VtdlRecordIndex();

    // The folders beside the proxy's log file the client configures.
    static VtdlRecordIndex beside_proxy_log(const QString& log_directory);

    // Hex SHA-256 of the four values; the folder in its canonical form.
    static QString key(const QString& host, quint16 port, const QString& session_id, const QString& folder);

    // Removes entries last written before `now` minus the age limit, with
    // their records, and older records of no entry; a locked entry stays.
    void prune(const QDateTime& now) const;

    // The record to continue from, or empty: none, or one that cannot be
    // used (damaged entry, a path outside the records folder, a vanished
    // record), which is logged once and dropped from the index.
    QString find(const QString& key) const;
    bool store(const QString& key, const QString& record_path) const;
    void remove(const QString& key) const;

    // Takes the key's lock for this window; false while another running
    // launch holds it. A lock of a process that has ended is taken over.
    bool claim(const QString& key);
    void release();
    bool holds_lock() const { return lock_ != nullptr; }

    const QString& index_directory() const { return index_directory_; }
    const QString& records_directory() const { return records_directory_; }
    QString entry_path(const QString& key) const;
    QString lock_path(const QString& key) const;
    // The journal of files a download into the key's folder moved aside.
    QString kept_path(const QString& key) const;

    VtdlRecordIndex(VtdlRecordIndex&&) = default;

private:
    bool inside_records(const QString& path) const;
    bool locked_elsewhere(const QString& key) const;
    QString read_entry(const QString& entry_file, QString& problem) const;

    QString index_directory_;
    QString records_directory_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace vtdl
