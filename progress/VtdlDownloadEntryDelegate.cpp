#include "progress/VtdlDownloadEntryDelegate.h"

#include "progress/VtdlDownloadEntryModel.h"
#include "progress/VtdlProgressTrace.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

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
    // What a QProgressBar of the cell's size would draw, straight from the
    // style: no widget to make and render per cell and paint.
    const QFont font = QApplication::font("QProgressBar");
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.direction = QGuiApplication::layoutDirection();
    bar.palette = QApplication::palette("QProgressBar");
    bar.fontMetrics = QFontMetrics(font);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = value;
    bar.text = text;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignHCenter;
    painter->save();
    // The style's stripes start left of the bar: clipped to the cell they
    // stay in it, and the raster engine fills a few short spans itself
    // rather than waking its thread pool on every paint.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setFont(font);
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    painter->restore();
}
