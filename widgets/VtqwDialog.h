// The dialog base of every window of the program.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QDialog>
#include <array>

class VtqwDialog : public QDialog {
    Q_OBJECT

public:
    explicit VtqwDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::array<VtqwWidgetDelayedUpdater, 1> updaters_;
};
