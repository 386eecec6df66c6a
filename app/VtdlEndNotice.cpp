/*
 * Turns the way a download ended into the title, body and category of a desktop notification, by
 * plain switches over the kind.
 */
#include "app/VtdlEndNotice.h"

#include <QDir>

namespace vtdl {

QString VtdlEndNotice::summary() const
{
    switch (kind_) {
    case Completed:
        return tr("Download completed");
    case Interrupted:
        return tr("Download interrupted");
    case DiskFull:
        return tr("Download stopped: disk full");
    case Suspended:
        return tr("Download suspended");
    case Aborted:
        break;
    }
    // Stands after the switch, so a value outside the enumeration also gets a text.
    return tr("Download aborted");
}

QString VtdlEndNotice::body() const
{
    const QString folder = QDir::toNativeSeparators(folder_);
    switch (kind_) {
    case Completed:
        // Without a folder the sentence would have a gap, so the body stays empty.
        return folder.isEmpty() ? QString() : tr("The files are in %1.").arg(folder);
    case Interrupted:
        // With 10 seconds left after a lost connection: "Connection lost. Reconnecting in 10 s".
        return disconnected_ ? tr("Connection lost. Reconnecting in %1 s").arg(resume_in_seconds_)
                              : tr("The transfer stopped. Resuming in %1 s").arg(resume_in_seconds_);
    case DiskFull:
        return tr("Disk full: free some space on the drive of %1, then press \"Re-start transfer\"").arg(folder);
    case Suspended:
    case Aborted:
        break;
    }
    return QString();
}

QString VtdlEndNotice::category() const
{
    // Suspended and Aborted get the error category too, but notifies() is false for them.
    return kind_ == Completed ? QStringLiteral("transfer.complete") : QStringLiteral("transfer.error");
}

}  // namespace vtdl
