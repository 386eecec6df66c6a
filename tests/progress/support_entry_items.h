// An item of a listing added to an entry model, as the window adds it.
#pragma once

#include "progress/VtdlDownloadEntry.h"
#include "progress/VtdlDownloadEntryModel.h"

inline VtdlDownloadEntry* addItem(VtdlDownloadEntryModel& model, const QString& name, qint64 size, bool directory)
{
    VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(model.addEntry(name));
    emit entry->fileInformationDetermined(QStringLiteral("/srv"), name, size, directory);
    return entry;
}
