/*
 * Adds only a translated accessible name to the base table.
 */
#include "progress/VtdlDownloadEntryView.h"

VtdlDownloadEntryView::VtdlDownloadEntryView(QWidget* parent) : VtqwTableView(parent)
{
    setAccessibleName(tr("Download items"));
}
