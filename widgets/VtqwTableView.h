// A table view whose rows follow the font: a model that declares the signal
// rowHeightUpdateRequested(const QModelIndex&) gets that row resized to the
// font-relative height whenever it asks.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QPointer>
#include <QTableView>
#include <array>

class VtqwTableView : public QTableView {
    Q_OBJECT

public:
    explicit VtqwTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

public slots:
    void _onRowHeightUpdateRequested(const QModelIndex& index);

private:
    QPointer<QAbstractItemModel> connected_model_;
    std::array<VtqwWidgetDelayedUpdater, 6> updaters_;
};
