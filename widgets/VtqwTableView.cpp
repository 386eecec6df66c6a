#include "widgets/VtqwTableView.h"

#include "widgets/VtqwUtility.h"

#include <QAbstractItemModel>
#include <QHeaderView>

namespace {
constexpr const char* kRowHeightSignal = "rowHeightUpdateRequested(QModelIndex)";
}

VtqwTableView::VtqwTableView(QWidget* parent) : QTableView(parent)
{
}

void VtqwTableView::setModel(QAbstractItemModel* model)
{
    if (connected_model_)
        disconnect(connected_model_, nullptr, this, SLOT(_onRowHeightUpdateRequested(QModelIndex)));
    connected_model_.clear();
    QTableView::setModel(model);
    // The signal belongs to the program's own models; other models lack it.
    if (model && model->metaObject()->indexOfSignal(kRowHeightSignal) >= 0) {
        connect(model, SIGNAL(rowHeightUpdateRequested(QModelIndex)), this,
                SLOT(_onRowHeightUpdateRequested(QModelIndex)));
        connected_model_ = model;
    }
}

void VtqwTableView::_onRowHeightUpdateRequested(const QModelIndex& index)
{
    if (!model() || index.row() < 0 || index.column() < 0)
        return;
    const int height = VtqwUtility::fontRelativeLength(1, this);
    // The models ask while their cells are painted; resizing to the same
    // height would only schedule another paint.
    if (height > 0 && rowHeight(index.row()) != height)
        setRowHeight(index.row(), height);
}
