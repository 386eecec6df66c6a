#include "progress/VtdlDownloadEntry.h"

#include "progress/VtdlDownloadEntryWidget.h"
#include "progress/VtdlProgressTrace.h"

#include "fs/base/VtfsReasonCode.h"

#define ENTRY_TRACE(function, suffix) \
    VTDL_TRACE("vtdl::dl::dl_ent::" function "[%s] " suffix, traceName().constData())

VtdlDownloadEntry::VtdlDownloadEntry(bool showFullPath, QObject* parent)
    : QObject(parent), m_fileProgressModel(new VtdlFileProgressModel(this)), m_showFullPath(showFullPath)
{
    connect(this, &VtdlDownloadEntry::fileInformationDetermined, this,
            &VtdlDownloadEntry::_onFileInformationDetermined);
    connect(this, &VtdlDownloadEntry::filesAccepted, this, &VtdlDownloadEntry::_onFilesAccepted);
    connect(this, &VtdlDownloadEntry::filesListed, this, &VtdlDownloadEntry::_onFilesListed);
    connect(this, &VtdlDownloadEntry::fileTransferStarted, this, &VtdlDownloadEntry::_onFileTransferStarted);
    connect(this, &VtdlDownloadEntry::dataTransferred, this, &VtdlDownloadEntry::_onDataTransferred);
    connect(this, &VtdlDownloadEntry::fileTransferCompleted, this,
            &VtdlDownloadEntry::_onFileTransferCompleted);
    connect(this, &VtdlDownloadEntry::fileTransferFailed, this, &VtdlDownloadEntry::_onFileTransferFailed);
}

VtdlDownloadEntryWidget* VtdlDownloadEntry::entryWidget() const
{
    return m_entryWidget.data();
}

void VtdlDownloadEntry::setEntryWidget(VtdlDownloadEntryWidget* widget)
{
    m_entryWidget = widget;
}

qint64 VtdlDownloadEntry::displayedSize() const
{
    return m_isDirectory && m_mixed && !m_sizeFixed ? m_startedBytes : m_totalSize;
}

qint64 VtdlDownloadEntry::bytesDone() const
{
    return m_completed && m_sizeFixed ? m_totalSize : m_transferred;
}

QString VtdlDownloadEntry::pathBelowItem(const QString& path)
{
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool VtdlDownloadEntry::contains(const QString& path) const
{
    // base + "/" + path starts with base + "/" + name exactly when path starts
    // with name; comparing that way needs no string to be built.
    if (!path.startsWith(m_name))
        return false;
    return path.size() == m_name.size() || path.at(m_name.size()) == QLatin1Char('/');
}

void VtdlDownloadEntry::_onFileInformationDetermined(const QString& baseDirectory, const QString& name,
                                                     qint64 size, bool isDirectory)
{
    m_baseDirectory = baseDirectory;
    m_name = name;
    ENTRY_TRACE("on_file_info_modified", "...");
    m_totalSize = size;
    m_isDirectory = isDirectory;
    m_sizeFixed = size >= 0;
    m_fullPath = baseDirectory + QLatin1Char('/') + name;
    if (!isDirectory) {
        m_fileProgressModel->add(name, size, true);
        emit fileInformationUpdated(m_name, false);
    }
    if (m_entryWidget)
        m_entryWidget->forwardFileInformationDetermined(baseDirectory, name, size, isDirectory);
    ENTRY_TRACE("on_file_info_modified", "done.");
}

void VtdlDownloadEntry::_onFilesAccepted(qint64 size, qint64 acceptedBytes, quint64 numFiles,
                                         const QStringList& fileNames)
{
    VTDL_TRACE("vtdl::dl::dl_ent::on_files_accepted[%s] ... (size=%lld, accepted=%lld, files=%llu, names=%lld)",
               traceName().constData(), static_cast<long long>(size), static_cast<long long>(acceptedBytes),
               static_cast<unsigned long long>(numFiles), static_cast<long long>(fileNames.size()));
    if (!m_isDirectory) {
        ENTRY_TRACE("on_files_accepted", "skipped [not_dir].");
    } else if (m_sizeFixed) {
        ENTRY_TRACE("on_files_accepted", "skipped [already_size_fixed].");
    } else {
        bool anyAdded = false;
        bool outsideFound = false;
        for (const QString& fileName : fileNames) {
            if (contains(fileName)) {
                bool added = false;
                m_fileProgressModel->ensure(fileName, -1, &added);
                anyAdded |= added;
            } else {
                outsideFound = true;
            }
        }
        m_mixed |= outsideFound;
        if (outsideFound) {
            m_totalSize = 0;
            m_sizeFixed = false;
        } else if (acceptedBytes < 0) {
            // Our names of a batch shared with other items: bytes to come.
            ++m_openShares;
        } else if (!m_mixed && !m_sizeFixed) {
            m_totalSize = m_totalSize < 0 ? acceptedBytes : m_totalSize + acceptedBytes;
        }
        if (anyAdded || !outsideFound)
            emit fileInformationUpdated(m_name, false);
        ENTRY_TRACE("on_files_accepted", "done.");
    }
    if (m_entryWidget)
        m_entryWidget->forwardFilesAccepted(size, acceptedBytes, numFiles, fileNames);
}

void VtdlDownloadEntry::_onFilesListed(bool whole)
{
    ENTRY_TRACE("on_files_listed", "...");
    if (!m_isDirectory) {
        ENTRY_TRACE("on_files_listed", "skipped [not_dir].");
    } else {
        m_listed = true;
        if (determineSizeFixed())
            emit fileInformationUpdated(m_name, false);
        ENTRY_TRACE("on_files_listed", "done.");
    }
    if (m_entryWidget)
        m_entryWidget->forwardFilesListed(whole);
}

bool VtdlDownloadEntry::determineSizeFixed()
{
    ENTRY_TRACE("determin_size_fixed", "...");
    if (!m_isDirectory) {
        ENTRY_TRACE("determin_size_fixed", "skipped [not_dir].");
        return false;
    }
    if (!m_listed) {
        ENTRY_TRACE("determin_size_fixed", "skipped [not_listed_yet].");
        return false;
    }
    if (m_sizeFixed) {
        ENTRY_TRACE("determin_size_fixed", "skipped [already_size_fixed].");
        return false;
    }
    if (m_mixed) {
        if (m_fileProgressModel->unknownSizeCount() > 0) {
            ENTRY_TRACE("determin_size_fixed", "skipped [size_unknown_found].");
            return false;
        }
        m_totalSize = m_fileProgressModel->knownSizeSum();
        m_sizeFixed = true;
        ENTRY_TRACE("determin_size_fixed", "done (mixed).");
        return true;
    }
    if (m_openShares > 0) {
        ENTRY_TRACE("determin_size_fixed", "skipped [share_open].");
        return false;
    }
    if (m_totalSize < 0)
        m_totalSize = 0;
    m_sizeFixed = true;
    ENTRY_TRACE("determin_size_fixed", "done (not_mixed).");
    return true;
}

void VtdlDownloadEntry::resolveShare(qint64 bytes)
{
    ENTRY_TRACE("resolve_share", "...");
    if (m_openShares <= 0 || m_sizeFixed) {
        ENTRY_TRACE("resolve_share", "skipped [no_open_share].");
        return;
    }
    --m_openShares;
    m_totalSize = qMax<qint64>(0, m_totalSize) + qMax<qint64>(0, bytes);
    determineSizeFixed();
    emit fileInformationUpdated(m_name, false);
    if (m_entryWidget)
        m_entryWidget->forwardFilesListed(m_listed);
    ENTRY_TRACE("resolve_share", "done.");
}

void VtdlDownloadEntry::setSuspended(bool suspended)
{
    if (m_suspended == suspended)
        return;
    m_suspended = suspended;
    emit fileInformationUpdated(m_name, false);
    if (m_entryWidget)
        m_entryWidget->forwardStateChanged();
}

QString VtdlDownloadEntry::failureText(int maxLines) const
{
    if (!m_failed && m_fileProgressModel->finishedCount() == m_fileProgressModel->completedCount())
        return QString();
    QStringList lines;
    int more = 0;
    for (int row = 0; row < m_fileProgressModel->rowCount(); ++row) {
        const VtdlFileProgress* file = m_fileProgressModel->progressAt(row);
        if (!file->isFailed())
            continue;
        if (lines.size() >= maxLines) {
            ++more;
            continue;
        }
        lines.append(file->path() + QStringLiteral(": ") + VtdlFileProgressModel::reasonLine(file->reason()));
    }
    if (more > 0)
        lines.append(tr("%n more failed file(s)", nullptr, more));
    return lines.join(QLatin1Char('\n'));
}

void VtdlDownloadEntry::_onFileTransferStarted(const QString& path, qint64 size)
{
    ENTRY_TRACE("on_file_transfer_started", "...");
    const VtdlFileProgress* known = VtdlFileProgressModel::progressOf(m_fileProgressModel->find(path));
    // A failed file that starts again is retried by a later pass: the item is
    // not failed any more unless the retry fails too.
    const bool retried = known && known->isFailed();
    // A restarted file has been counted already. Announced files wait in the
    // started state; a waiting record is the item's own file (before its
    // first start) or one that started unannounced before.
    const bool firstStart = !known || known->state() == VtdlFileProgress::Started
        || (known->state() == VtdlFileProgress::Waiting && !m_started);
    bool added = false;
    qint64 takenBack = 0;
    if (m_fileProgressModel->start(path, size, &added, &takenBack)) {
        m_currentFile = path;
        m_currentFileSize = size;
        emit currentFileTransferChanged(path);
        m_started = true;
        if (!m_sizeFixed && firstStart && size > 0)
            m_startedBytes += size;
        m_rewound += takenBack;
        if (retried) {
            m_failed = false;
            m_completed = false;
        }
        const bool fixed = determineSizeFixed();
        if (fixed || added || size >= 1)
            emit fileInformationUpdated(m_name, false);
        ENTRY_TRACE("on_file_transfer_started", "done.");
    } else {
        ENTRY_TRACE("on_file_transfer_started", "skipped [not_started].");
    }
    if (m_entryWidget)
        m_entryWidget->forwardFileTransferStarted(path, size);
}

void VtdlDownloadEntry::_onDataTransferred(qint64 bytes)
{
    if (bytes > 0) {
        if (m_rewound > 0) {
            m_transferred -= m_rewound;
            m_rewound = 0;
        }
        m_transferred += bytes;
    }
    m_fileProgressModel->addBytes(m_currentFile, bytes);
    if (bytes > 0)
        emit fileInformationUpdated(m_name, true);
    if (m_entryWidget)
        m_entryWidget->forwardDataTransferred(bytes);
}

bool VtdlDownloadEntry::isOwnEmptyDirectory(const QString& path) const
{
    return m_isDirectory && m_sizeFixed && m_totalSize == 0 && path == m_name;
}

bool VtdlDownloadEntry::finishFile(const QString& path, bool accepted, bool failure)
{
    const bool ownDirectory = !accepted && isOwnEmptyDirectory(path);
    if (!m_currentFile.isEmpty() && path == m_currentFile) {
        m_currentFile.clear();
        emit currentFileTransferChanged(QString());
    }
    if (!accepted && !ownDirectory)
        return false;
    if (ownDirectory && failure && !m_completed && !m_failed) {
        // An empty directory has no file record to carry its failure; with
        // none, the walk over the files would call it completed.
        m_failed = true;
    } else {
        determineFinished();
    }
    emit fileInformationUpdated(m_name, false);
    return true;
}

void VtdlDownloadEntry::_onFileTransferCompleted(const QString& path)
{
    ENTRY_TRACE("on_file_transfer_completed", "...");
    if (finishFile(path, m_fileProgressModel->complete(path), false))
        ENTRY_TRACE("on_file_transfer_completed", "done.");
    else
        ENTRY_TRACE("on_file_transfer_completed", "skipped [refused].");
    if (m_entryWidget)
        m_entryWidget->forwardFileTransferCompleted(path);
}

void VtdlDownloadEntry::_onFileTransferFailed(const QString& path, quint16 reason)
{
    VTDL_TRACE("vtdl::dl::dl_ent::on_file_transfer_failed[%s] ... (reason=0x%04x)", traceName().constData(),
               unsigned(reason));
    if (finishFile(path, m_fileProgressModel->fail(path, reason), true))
        ENTRY_TRACE("on_file_transfer_failed", "done.");
    else
        ENTRY_TRACE("on_file_transfer_failed", "skipped [refused].");
    if (m_entryWidget)
        m_entryWidget->forwardFileTransferFailed(path, reason);
}

bool VtdlDownloadEntry::determineFinished()
{
    ENTRY_TRACE("determin_finished", "...");
    if (m_completed || m_failed) {
        ENTRY_TRACE("determin_finished", "skipped [alredy finished].");
        return false;
    }
    // Only reported outcomes count: a file whose bytes are all in may still fail.
    const quint32 finished = m_fileProgressModel->finishedCount();
    if (finished < static_cast<quint32>(m_fileProgressModel->rowCount())) {
        ENTRY_TRACE("determin_finished", "skipped [not_finished].");
        return false;
    }
    // One failed file fails the whole item, wherever it stands in the list.
    m_failed = finished > m_fileProgressModel->completedCount();
    m_completed = !m_failed;
    ENTRY_TRACE("determin_finished", "done.");
    return true;
}

int VtdlDownloadEntry::progressValue() const
{
    if (m_completed)
        return 100;
    if (m_failed || !m_sizeFixed || !m_started)
        return 0;
    if (m_transferred >= m_totalSize)
        return 100;
    if (m_transferred <= 0)
        return 0;
    return static_cast<int>(static_cast<__int128>(m_transferred) * 100 / m_totalSize);
}

QString VtdlDownloadEntry::statusText() const
{
    if (m_completed)
        return tr("Completed");
    if (m_failed)
        return tr("Failed");
    if (m_sizeFixed && m_started) {
        const int value = progressValue();
        if (value >= 100)
            return tr("Completed");
        if (m_suspended)
            return tr("Suspended at %1%").arg(value);
        return QString::number(value) + QLatin1Char('%');
    }
    if (m_suspended && m_started)
        return tr("Suspended");
    return m_started ? tr("In process ...") : tr("Waiting ...");
}

QStringList VtdlDownloadEntry::statusTexts()
{
    return {tr("Completed"), tr("Failed"), tr("In process ..."), tr("Waiting ...")};
}
