// Paints the progress column of a directory's per-file table.
#pragma once

#include <QStyledItemDelegate>

class VtdlDirectoryProgressItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit VtdlDirectoryProgressItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
