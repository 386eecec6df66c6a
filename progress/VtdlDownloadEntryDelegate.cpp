#include "progress/VtdlDownloadEntryDelegate.h"

#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlProgressTrace.h"

#include <QPainter>
#include <QProgressBar>

VtdlDownloadEntryDelegate::VtdlDownloadEntryDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

void VtdlDownloadEntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (index.column() != VtdlDownloadEntryModel::ProgressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const VtdlDownloadEntry* entry = VtdlDownloadEntryModel::entryOf(index);
    if (!entry) {
        VTDL_TRACE("vtdl::dl::entry::dir_prgs_delg::paint skipped [progress_null].");
        return;
    }
    paintProgressBar(painter, option.rect, entry->progressValue(), entry->statusText());
}

void VtdlDownloadEntryDelegate::paintProgressBar(QPainter* painter, const QRect& rect, int value,
                                                 const QString& text)
{
    QProgressBar bar;
    bar.resize(rect.size());
    bar.setRange(0, 100);
    bar.setValue(value);
    bar.setTextVisible(true);
    bar.setAlignment(Qt::AlignHCenter);
    bar.setFormat(text);
    painter->save();
    painter->translate(rect.topLeft());
    bar.render(painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}
