/*
 * Draws the progress column of the file table as a bar, using the download entry delegate's bar
 * painting, and leaves the other columns to Qt's standard delegate.
 */
#include "progress/VtdlDirectoryProgressItemDelegate.h"

#include "progress/VtdlDownloadEntryDelegate.h"
#include "progress/VtdlFileProgressModel.h"
#include "progress/VtdlProgressTrace.h"

VtdlDirectoryProgressItemDelegate::VtdlDirectoryProgressItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void VtdlDirectoryProgressItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    if (index.column() != VtdlFileProgressModel::ProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const VtdlFileProgress* progress = VtdlFileProgressModel::progressOf(index);
    // An index without a progress record leaves its cell unpainted.
    if (!progress) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_delg::paint skipped [progress_null].");
        return;
    }
    // Value and text come from one call, so both describe the same state.
    const VtdlFileProgress::Description description = progress->progressDescription();
    VtdlDownloadEntryDelegate::paintProgressBar(painter, option.rect, description.value, description.text);
}
