// Before a download starts: do the bytes still to come fit on the file system
// of the save folder? When they do not, a warning box says how much is
// needed and how much is free and lets the user go on or stop.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <functional>

class QWidget;

namespace vtdl {

class VtdlFreeSpaceCheck {
    Q_DECLARE_TR_FUNCTIONS(VtdlFreeSpaceCheck)
public:
    // Free bytes for the folder; negative when it cannot be told.
    using Source = std::function<qint64(const QString& folder)>;

    // QStorageInfo of the folder, or of its nearest existing parent when the
    // folder is still to be made.
    static qint64 storageFree(const QString& folder);

    explicit VtdlFreeSpaceCheck(Source source = storageFree) : source_(std::move(source)) {}

    // True when the download may start: the bytes fit, the free space is not
    // known, or the user chose "Continue".
    bool check(qint64 bytesNeeded, const QString& folder, QWidget* parent) const;

    // Free bytes for the folder from the source; negative when unknown.
    qint64 freeBytes(const QString& folder) const { return source_(folder); }
    static QString warningText(qint64 bytesNeeded, qint64 bytesFree, const QString& folder);

private:
    Source source_;
};

}  // namespace vtdl
