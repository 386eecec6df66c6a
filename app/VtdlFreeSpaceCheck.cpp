/*
 * Compares the bytes a download needs with the free space its source reports, and asks the user in
 * a modal box when there is a known shortage. A negative figure means unknown and does not hold
 * the download up.
 */
#include "app/VtdlFreeSpaceCheck.h"

#include "fs/base/VtfsUtility.h"
#include "widgets/VtqwMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStorageInfo>

namespace vtdl {

// Climbs from the folder to the first parent that exists: for "/data/new/sub" with just "/data"
// present it tries sub, then new, and measures "/data".
qint64 VtdlFreeSpaceCheck::storageFree(const QString& folder)
{
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // A root is its own parent; without this test a root that does not exist would keep the
        // loop running.
        if (parent == info.absoluteFilePath())
            return -1;
        info.setFile(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return -1;
    // Counts what the current user may write, which can be less than all free blocks.
    return storage.bytesAvailable();
}

QString VtdlFreeSpaceCheck::warningText(qint64 bytesNeeded, qint64 bytesFree, const QString& folder)
{
    return tr("The download needs %1, but only %2 is free on the drive of \"%3\".")
        .arg(VtfsUtility::dataSizeText(bytesNeeded), VtfsUtility::dataSizeText(bytesFree),
             QDir::toNativeSeparators(folder));
}

bool VtdlFreeSpaceCheck::check(qint64 bytesNeeded, const QString& folder, QWidget* parent) const
{
    qDebug("vtdl::desktop::free_space::check ...");
    const qint64 bytesFree = source_ ? source_(folder) : -1;
    // An exact fit passes: 500 needed with 500 free asks nothing, 501 does.
    if (bytesNeeded <= 0 || bytesFree < 0 || bytesNeeded <= bytesFree) {
        qDebug("vtdl::desktop::free_space::check done (needed=%lld, free=%lld).", static_cast<long long>(bytesNeeded),
               static_cast<long long>(bytesFree));
        return true;
    }
    VtqwMessageBox box(QMessageBox::Warning, tr("Not enough free space"), warningText(bytesNeeded, bytesFree, folder),
                       QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setInformativeText(tr("Continue the download anyway?"));
    // Just the label changes; the button stays Ok for exec().
    box.button(QMessageBox::Ok)->setText(tr("Continue"));
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    // Enter and Escape both cancel, so going on takes a deliberate choice.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const bool goOn = box.exec() == QMessageBox::Ok;
    qDebug("vtdl::desktop::free_space::check done (needed=%lld, free=%lld, continue=%d).",
           static_cast<long long>(bytesNeeded), static_cast<long long>(bytesFree), int(goOn));
    return goOn;
}

}  // namespace vtdl
