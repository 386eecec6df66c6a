// A QTextEdit with signals for the Ctrl+K, Ctrl+H and Ctrl+Y shortcuts. Keys reach
// the base class unchanged; the signals are raised by code that handles the
// shortcuts elsewhere.
#pragma once

#include "widgets/VtqwWidgetDelayedUpdater.h"

#include <QTextEdit>
#include <array>

class VtqwTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit VtqwTextEdit(QWidget* parent = nullptr);

signals:
    void ctrlKPressed();
    void ctrlHPressed();
    void ctrlYPressed();

public slots:
    void _onCtrlKPressed();
    void _onCtrlHPressed();
    void _onCtrlYPressed();

private:
    std::array<VtqwWidgetDelayedUpdater, 2> updaters_;
};
