// A QLineEdit with signals for the Ctrl+K, Ctrl+H and Ctrl+Y shortcuts. Keys reach
// the base class unchanged; the signals are raised by code that handles the
// shortcuts elsewhere.
#pragma once

#include <QLineEdit>

class VtqwLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit VtqwLineEdit(QWidget* parent = nullptr);

signals:
    void ctrlKPressed();
    void ctrlHPressed();
    void ctrlYPressed();

public slots:
    void _onCtrlKPressed();
    void _onCtrlHPressed();
    void _onCtrlYPressed();
};
