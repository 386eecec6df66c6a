// The tree widget base of the program.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QTreeWidget>
#include <array>

class VtqwTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    explicit VtqwTreeWidget(QWidget* parent = nullptr);

private:
    std::array<VtqwWidgetDelayedUpdater, 4> updaters_;
};
