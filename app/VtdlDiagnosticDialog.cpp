/*
 * Shows the results of one diagnostic in a read-only table above a label with the running time. A
 * timer calls _onTimeout, which rewrites the label and leaves the table alone. The diagnostic is
 * neither owned nor copied, so it must outlive the dialog, whose timer keeps reading its start
 * time.
 */
#include "app/VtdlDiagnosticDialog.h"

#include "app/VtdlDiagnostic.h"
#include "app/VtdlModuleStateModel.h"
#include "widgets/VtqwTableView.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vtdl {

namespace {

constexpr int kWidth = 500;
constexpr int kHeight = 300;
constexpr int kRefreshMs = 1000;

}  // namespace

// The diagnostic must not be null, as it is dereferenced for the model. An empty clock is replaced
// here so that _onTimeout can call clock_ without a test; calling an empty std::function throws.
VtdlDiagnosticDialog::VtdlDiagnosticDialog(VtdlDiagnostic* diagnostic, QWidget* parent, Clock clock)
    : VtqwDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      diagnostic_(diagnostic),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      model_(new VtdlModuleStateModel(*diagnostic, this)),
      table_(new VtqwTableView(this)),
      working_time_(new QLabel(this)),
      timer_(new QTimer(this))
{
    qDebug("vtdl::dl::diag_dlg::ctor ...");
    setWindowTitle(tr("Application Diagnostic"));
    setFixedSize(kWidth, kHeight);

    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    QHeaderView* header = table_->horizontalHeader();
    // The first two columns take the width of their contents and the detail column gets what is
    // left of the fixed dialog width.
    header->setSectionResizeMode(VtdlModuleStateModel::StateColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(VtdlModuleStateModel::FunctionColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(VtdlModuleStateModel::DetailColumn, QHeaderView::Stretch);
    // Still governs the row heights although the header itself is hidden.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    // pressed fires when the mouse button goes down, so the box closes before it is let go.
    connect(ok, &QPushButton::pressed, this, &VtdlDiagnosticDialog::_okButtonOnPressed);
    auto* row = new QHBoxLayout();
    row->addWidget(working_time_);
    row->addStretch();
    row->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(row);

    connect(timer_, &QTimer::timeout, this, &VtdlDiagnosticDialog::_onTimeout);
    // Fills the label at once; the timer's first tick comes a second later.
    _onTimeout();
    timer_->start(kRefreshMs);
    qDebug("vtdl::dl::diag_dlg::ctor done.");
}

QString VtdlDiagnosticDialog::working_time_text(qint64 seconds)
{
    // A clock set back while running gives no negative time.
    seconds = qMax<qint64>(0, seconds);
    // 3725 s gives 1 hour, and the remaining 125 s give 2 whole minutes: "01:02". The width of 2
    // is a minimum, so 100 hours show three digits.
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

QString VtdlDiagnosticDialog::working_time_label() const
{
    return working_time_->text();
}

void VtdlDiagnosticDialog::_okButtonOnPressed()
{
    accept();
}

void VtdlDiagnosticDialog::_onTimeout()
{
    // Negative when the clock now stands before the start time; working_time_text turns that into
    // zero.
    const qint64 seconds = diagnostic_->start_time.secsTo(clock_());
    working_time_->setText(tr("Application working time: ") + working_time_text(seconds));
}

}  // namespace vtdl
