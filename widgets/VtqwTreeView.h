// The tree view base of the program.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QTreeView>
#include <array>

class VtqwTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit VtqwTreeView(QWidget* parent = nullptr);

private:
    std::array<VtqwWidgetDelayedUpdater, 4> updaters_;
};
