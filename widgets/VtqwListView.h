// The list view base of the program.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QListView>
#include <array>

class VtqwListView : public QListView {
    Q_OBJECT

public:
    explicit VtqwListView(QWidget* parent = nullptr);

private:
    std::array<VtqwWidgetDelayedUpdater, 2> updaters_;
};
