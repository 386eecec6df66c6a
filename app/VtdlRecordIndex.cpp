/*
 * Remembers which record file belongs to a download, so that a later run can find it again. key()
 * hashes the download's identity into a name, and each key has a small entry file holding the
 * record's path. store() replaces that entry, and find() returns the path only after checking the
 * entry's format and the record's place. claim() holds a lock file per key, which prune() respects
 * when it clears out old entries; find(), store() and remove() do not check the lock themselves.
 */
#include "app/VtdlRecordIndex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vtdl {

namespace {

// First line of an entry; another one is of a format this build does not read.
constexpr char kHeader[] = "vtdl-record-index 1";
// Compared with the file's size before reading, so that an oversized file is not loaded into
// memory.
constexpr qint64 kEntryLimit = 16 * 1024;
constexpr char kEntrySuffix[] = ".entry";

bool is_key(const QString& key)
{
    // SHA-256 gives 32 bytes, thus 64 hex digits. Capitals are refused, because key() produces
    // lower case.
    if (key.size() != 64)
        return false;
    for (const QChar c : key)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

}  // namespace

// Creates nothing on disk; store() and claim() make the index folder when they first need it.
VtdlRecordIndex::VtdlRecordIndex(const QString& index_directory, const QString& records_directory)
    : index_directory_(index_directory), records_directory_(records_directory)
{
}

VtdlRecordIndex::~VtdlRecordIndex() = default;

VtdlRecordIndex VtdlRecordIndex::beside_proxy_log(const QString& log_directory)
{
    const QDir dir(log_directory);
    return VtdlRecordIndex(dir.filePath(QStringLiteral("record-index")), dir.filePath(QStringLiteral("records")));
}

QString VtdlRecordIndex::key(const QString& host, quint16 port, const QString& session_id, const QString& folder)
{
    const QFileInfo info(folder);
    // Different links to one folder must give one key. For a folder that does not exist the
    // canonical path is empty, and the cleaned absolute path is used.
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(info.absoluteFilePath());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each value with its length first, so that no two tuples give one text.
    for (const QString& part : {host.toLower(), QString::number(port), session_id, canonical}) {
        // The length counts UTF-8 bytes. "ab" and "c" give "2:ab1:c", while "a" and "bc" give
        // "1:a2:bc"; without lengths both would be "abc".
        const QByteArray bytes = part.toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString VtdlRecordIndex::entry_path(const QString& key) const
{
    return QDir(index_directory_).filePath(key + QLatin1String(kEntrySuffix));
}

QString VtdlRecordIndex::lock_path(const QString& key) const
{
    return QDir(index_directory_).filePath(key + QStringLiteral(".lock"));
}

QString VtdlRecordIndex::kept_path(const QString& key) const
{
    return QDir(index_directory_).filePath(key + QStringLiteral(".kept"));
}

bool VtdlRecordIndex::inside_records(const QString& path) const
{
    const QFileInfo record(path);
    // The link test is needed besides isFile(), which follows a link to its target.
    if (path.isEmpty() || record.isRelative() || record.isSymLink() || !record.isFile())
        return false;
    const QString records = QFileInfo(records_directory_).canonicalFilePath();
    // The record must lie directly in the folder: with records in /r, the file /r/sub/a fails
    // because its parent is /r/sub. Comparing canonical parents lets a records folder reached
    // through a link still match.
    return !records.isEmpty() && QFileInfo(record.absolutePath()).canonicalFilePath() == records &&
           record.fileName() == QFileInfo(record.canonicalFilePath()).fileName();
}

// On success `problem` is left as it was, so callers pass it in empty and test it afterwards
// instead of the returned path.
QString VtdlRecordIndex::read_entry(const QString& entry_file, QString& problem) const
{
    QFile file(entry_file);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("unreadable");
        return QString();
    }
    if (file.size() > kEntryLimit) {
        problem = QStringLiteral("too_large");
        return QString();
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.value(0) != kHeader) {
        problem = QStringLiteral("unknown_format");
        return QString();
    }
    // A whole entry is header, path and a final line feed, which splits into three parts with the
    // last one empty. A file cut off before that line feed has only two and is refused.
    if (lines.size() != 3 || !lines.value(2).isEmpty() || lines.value(1).isEmpty()) {
        problem = QStringLiteral("damaged");
        return QString();
    }
    const QString path = QString::fromUtf8(lines.value(1));
    // Invalid UTF-8 decodes to the replacement character, so the path would no longer name the
    // stored file.
    if (path.contains(QChar(QChar::ReplacementCharacter)) || path.contains(QChar(0))) {
        problem = QStringLiteral("damaged");
        return QString();
    }
    return path;
}

QString VtdlRecordIndex::find(const QString& key) const
{
    const QString entry = entry_path(key);
    if (!QFileInfo::exists(entry))
        return QString();
    QString problem;
    const QString path = read_entry(entry, problem);
    // Checked only after a good read, so that the first reason found is the one logged.
    if (problem.isEmpty() && !inside_records(path))
        problem = QFileInfo::exists(path) ? QStringLiteral("outside_records") : QStringLiteral("record_gone");
    if (!problem.isEmpty()) {
        qInfo("vtdl::record_index::find skipped [%s]: the download starts afresh.", qUtf8Printable(problem));
        // Looking up a bad entry also deletes it, so the next call finds nothing. The record
        // itself is left alone.
        QFile::remove(entry);
        return QString();
    }
    return path;
}

bool VtdlRecordIndex::store(const QString& key, const QString& record_path) const
{
    // A line feed in the path would break the three-line format. Where the record lies is not
    // checked here but in find().
    if (!is_key(key) || record_path.isEmpty() || record_path.contains(QLatin1Char('\n')))
        return false;
    QDir().mkpath(index_directory_);
    // Written to a temporary file that replaces the entry on commit, so a reader meets the old
    // entry or the new one, not half of one. A failed write makes commit() return false, which is
    // why the single writes are not tested.
    QSaveFile out(entry_path(key));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(kHeader);
    out.write("\n");
    out.write(record_path.toUtf8());
    out.write("\n");
    return out.commit();
}

void VtdlRecordIndex::remove(const QString& key) const
{
    QFile::remove(entry_path(key));
}

bool VtdlRecordIndex::claim(const QString& key)
{
    // One object holds at most one lock. While it does, this succeeds without comparing keys, so
    // call release() before claiming a different key.
    if (lock_)
        return true;
    QDir().mkpath(index_directory_);
    auto lock = std::make_unique<QLockFile>(lock_path(key));
    // Held for as long as the window runs: only a lock whose process has
    // ended is stale, however old it is.
    lock->setStaleLockTime(0);
    // Does not wait: a key in use is reported at once.
    if (!lock->tryLock(0))
        return false;
    lock_ = std::move(lock);
    return true;
}

void VtdlRecordIndex::release()
{
    // Destroying the lock object unlocks it and removes its file.
    lock_.reset();
}

bool VtdlRecordIndex::locked_elsewhere(const QString& key) const
{
    // Saves creating a lock file merely to probe a key that nobody has claimed.
    if (!QFileInfo::exists(lock_path(key)))
        return false;
    QLockFile probe(lock_path(key));
    probe.setStaleLockTime(0);
    // Any failure counts as locked, including a lock this same process holds through another
    // object, so prune() keeps the entry in doubt.
    if (!probe.tryLock(0))
        return true;
    probe.unlock();
    return false;
}

void VtdlRecordIndex::prune(const QDateTime& now) const
{
    const QDateTime limit = now.addDays(-kMaxAgeDays);
    QDirIterator entries(index_directory_, {QStringLiteral("*") + QLatin1String(kEntrySuffix)}, QDir::Files);
    int removed = 0;
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString key = entry.completeBaseName();
        // Young entries, files not named by a key and keys in use stay. The lock is probed last,
        // as it may touch the disk again.
        if (entry.lastModified() >= limit || !is_key(key) || locked_elsewhere(key))
            continue;
        QString problem;
        const QString record = read_entry(entry.filePath(), problem);
        // The path comes from a file, so the record is deleted only if it passes the same test as
        // in find(). It goes before its entry: after an interruption between the two, the entry
        // remains for find() or the next prune() to clear.
        if (problem.isEmpty() && inside_records(record))
            QFile::remove(record);
        QFile::remove(entry.filePath());
        ++removed;
    }
    // Records of no entry (a proxy that was not told to keep them, a lost
    // entry) age out the same way.
    QDirIterator records(records_directory_, QDir::Files | QDir::Hidden);
    while (records.hasNext()) {
        const QFileInfo record(records.next());
        if (!record.isSymLink() && record.lastModified() < limit && QFile::remove(record.filePath()))
            ++removed;
    }
    if (removed > 0)
        qInfo("vtdl::record_index::prune removed %d record(s) older than %d days.", removed, kMaxAgeDays);
}

}  // namespace vtdl
