#include "seqop/VtdlKeptFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

bool names_something(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The first "stem (n).ext" beside `path` that names nothing yet.
QString free_copy_name(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext));
        if (!names_something(candidate))
            return candidate;
    }
}

// A hidden name in the same folder, so that the move is a rename and the
// folder's listing shows nothing new while the file is away.
QString free_aside_name(const QString& path)
{
    const QFileInfo info(path);
    for (int n = 0;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral(".kept.%1.%2").arg(n).arg(info.fileName()));
        if (!names_something(candidate))
            return candidate;
    }
}

// A journal is only trusted with moves this class makes: a target below
// the destination and its aside name beside it.
bool is_our_move(const QString& destination, const QString& target, const QString& aside)
{
    const QString root = QDir::cleanPath(destination) + QLatin1Char('/');
    if (target != QDir::cleanPath(target) || !target.startsWith(root))
        return false;
    const QFileInfo info(target);
    static const QRegularExpression aside_name(QStringLiteral("^\\.kept\\.\\d+\\.(.+)$"),
                                               QRegularExpression::DotMatchesEverythingOption);
    const QFileInfo aside_info(aside);
    const auto match = aside_name.match(aside_info.fileName());
    return aside_info.path() == info.path() && match.hasMatch() && match.captured(1) == info.fileName();
}

}  // namespace

bool VtdlKeptFiles::move_aside(const QString& target_path)
{
    const QString target = QDir::cleanPath(target_path);
    const Kept kept{target, free_aside_name(target)};
    kept_.push_back(kept);
    // Journalled before the move: a move that did not happen is skipped later.
    write_journal();
    if (!QFile::rename(kept.target, kept.aside)) {
        qInfo("vtdl::seqop::dlop::keep_both skipped [cannot_move_aside]: the file is not overwritten.");
        kept_.pop_back();
        write_journal();
        return false;
    }
    return true;
}

void VtdlKeptFiles::settle(const QString& target_path)
{
    const QString target = QDir::cleanPath(target_path);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->target == target) {
            put_back(*it);
            kept_.erase(it);
            write_journal();
            return;
        }
    }
}

void VtdlKeptFiles::settle_all()
{
    for (const Kept& kept : kept_)
        put_back(kept);
    kept_.clear();
    write_journal();
}

void VtdlKeptFiles::settle_journalled(const QString& destination)
{
    QFile file(journal_);
    if (journal_.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray moves = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("kept")).toArray();
    file.close();
    int settled = 0;
    for (const auto& value : moves) {
        const Kept kept{value[QStringLiteral("target")].toString(), value[QStringLiteral("aside")].toString()};
        if (!is_our_move(destination, kept.target, kept.aside)) {
            qInfo("vtdl::seqop::dlop::settle_journalled skipped [not_ours].");
            continue;
        }
        if (!names_something(kept.aside))
            continue;
        put_back(kept);
        ++settled;
    }
    if (settled > 0)
        qInfo("vtdl::seqop::dlop::settle_journalled put back %d file(s) kept aside by an earlier run.", settled);
    QFile::remove(journal_);
}

void VtdlKeptFiles::put_back(const Kept& kept)
{
    // Whatever arrived in the old file's place moves on to a free name;
    // after a failure or a stop nothing has (a final name never holds a
    // partial file), and the old file simply goes back.
    if (names_something(kept.target) && !QFile::rename(kept.target, free_copy_name(kept.target)))
        qInfo("vtdl::seqop::dlop::put_back [cannot_rename_new_copy].");
    if (!QFile::rename(kept.aside, kept.target))
        qInfo("vtdl::seqop::dlop::put_back [cannot_restore]: the old file stays as %s.",
              qUtf8Printable(QFileInfo(kept.aside).fileName()));
}

void VtdlKeptFiles::write_journal() const
{
    if (journal_.isEmpty())
        return;
    if (kept_.empty()) {
        QFile::remove(journal_);
        return;
    }
    QJsonArray moves;
    for (const Kept& kept : kept_)
        moves.append(QJsonObject{{QStringLiteral("target"), kept.target}, {QStringLiteral("aside"), kept.aside}});
    QSaveFile file(journal_);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("kept"), moves}}).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        qInfo("vtdl::seqop::dlop::keep_both [cannot_write_journal]: a file moved aside is not put back after a crash.");
}
