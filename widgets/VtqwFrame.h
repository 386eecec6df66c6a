// A QFrame that reports clicks and double clicks on mouse release.
#pragma once

#include "widgets/VtqwReleaseTracker.h"
#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QFrame>
#include <array>

class VtqwFrame : public QFrame {
    Q_OBJECT

public:
    explicit VtqwFrame(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

signals:
    void doubleClicked();
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VtqwReleaseTracker release_tracker_;
    std::array<VtqwWidgetDelayedUpdater, 2> updaters_;
};
