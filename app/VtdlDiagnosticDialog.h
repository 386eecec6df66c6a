// The diagnostic box: the state of each function the application depends on
// and how long the application has been running, refreshed every second.
#pragma once

#include "widgets/VtqwDialog.h"

#include <QDateTime>
#include <functional>

class QLabel;
class QTimer;
class VtqwTableView;

namespace vtdl {

class VtdlDiagnostic;
class VtdlModuleStateModel;

class VtdlDiagnosticDialog : public VtqwDialog {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // Without a clock the running time is measured with the system clock.
    explicit VtdlDiagnosticDialog(VtdlDiagnostic* diagnostic, QWidget* parent = nullptr, Clock clock = {});

    // Whole hours and minutes, "hh:mm"; the hours go on past 24 ("25:00").
    static QString working_time_text(qint64 seconds);

    VtdlModuleStateModel* model() const { return model_; }
    QString working_time_label() const;

public slots:
    void _okButtonOnPressed();
    void _onTimeout();

private:
    VtdlDiagnostic* diagnostic_;
    Clock clock_;
    VtdlModuleStateModel* model_;
    VtqwTableView* table_;
    QLabel* working_time_;
    QTimer* timer_;
};

}  // namespace vtdl
