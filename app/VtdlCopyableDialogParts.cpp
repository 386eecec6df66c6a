/*
 * Supplies the button row and the copy action that text dialogs share. The row's copy button runs
 * a callback from the dialog, which is expected to call copy_to_clipboard() with its text; OK
 * accepts the dialog.
 */
#include "app/VtdlCopyableDialogParts.h"

#include "widgets/VtqwMessageBox.h"
#include "widgets/VtqwUtility.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vtdl {

void add_copy_and_ok_buttons(QDialog* dialog, QVBoxLayout* layout, const QString& copy_text, const QString& ok_text,
                             std::function<void()> on_copy)
{
    auto* row = new QHBoxLayout();
    auto* copy = new QPushButton(copy_text, dialog);
    auto* ok = new QPushButton(ok_text, dialog);
    // Push buttons in a dialog are auto-default unless told otherwise; without this the copy
    // button would take over as default when it gets the focus.
    copy->setAutoDefault(false);
    ok->setDefault(true);
    row->addWidget(copy);
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    // Both buttons act on the press, not on the release. The dialog is the context object, so the
    // callback cannot run after the dialog is gone.
    QObject::connect(copy, &QPushButton::pressed, dialog, std::move(on_copy));
    QObject::connect(ok, &QPushButton::pressed, dialog, &QDialog::accept);
    ok->setFocus();
}

void copy_to_clipboard(QDialog* dialog, const QString& text, const QString& title, const QString& message,
                       const char* log_prefix)
{
    qDebug("%scopy_to_clipboard ...", log_prefix);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qDebug("%scopy_to_clipboard skipped [no_clipboard].", log_prefix);
        return;
    }
    // The word joiners only steer line breaking on screen.
    clipboard->setText(VtqwUtility::withoutWordJoiners(text));
    // Reached only after the text was handed over, so the user sees no confirmation when there is
    // no clipboard.
    VtqwMessageBox::information(dialog, title, message, QMessageBox::Ok);
    qDebug("%scopy_to_clipboard done.", log_prefix);
}

}  // namespace vtdl
