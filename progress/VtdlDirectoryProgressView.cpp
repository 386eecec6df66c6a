/*
 * Gives the file table a general accessible name to start with.
 */
#include "progress/VtdlDirectoryProgressView.h"

VtdlDirectoryProgressView::VtdlDirectoryProgressView(QWidget* parent) : VtqwTableView(parent)
{
    setAccessibleName(tr("Files"));
}
