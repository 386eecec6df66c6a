// A QLabel that reports clicks and double clicks on mouse release.
#pragma once

#include "widgets/VtqwReleaseTracker.h"
#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QLabel>
#include <array>

class VtqwLabel : public QLabel {
    Q_OBJECT

public:
    explicit VtqwLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    explicit VtqwLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

signals:
    // Follows clicked() when two releases are less than 200 ms apart, so the second release of a
    // pair raises both signals.
    void doubleClicked();
    // Emitted on every release the label receives, whichever mouse button it was.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VtqwReleaseTracker release_tracker_;
    std::array<VtqwWidgetDelayedUpdater, 1> updaters_;
};
