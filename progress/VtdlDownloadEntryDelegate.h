// Paints the progress column of the entry table as a progress bar.
#pragma once

#include <QStyledItemDelegate>

class VtdlDownloadEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VtdlDownloadEntryDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Draws a progress bar into the cell as the style draws QProgressBar,
    // instead of keeping a widget per row.
    static void paintProgressBar(QPainter* painter, const QRect& rect, int value, const QString& text);
};
