// A QWidget that reports clicks and double clicks on mouse release.
#pragma once

#include "widgets/VtqwReleaseTracker.h"
#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QWidget>
#include <array>

class VtqwWidget : public QWidget {
    Q_OBJECT

public:
    explicit VtqwWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

signals:
    void doubleClicked();
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VtqwReleaseTracker release_tracker_;
    std::array<VtqwWidgetDelayedUpdater, 1> updaters_;
};
