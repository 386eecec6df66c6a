// What the about and the protocol information dialogs share: the button row
// "Copy to Clip Board" ... "OK", and the copy of the dialog's text with its
// confirmation box. The texts come translated from each dialog, in its own
// context.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QVBoxLayout;

namespace vtdl {

// Appends the button row to `layout`; OK is the default button and has the
// focus, `on_copy` runs when the copy button is pressed.
void add_copy_and_ok_buttons(QDialog* dialog, QVBoxLayout* layout, const QString& copy_text, const QString& ok_text,
                             std::function<void()> on_copy);

// Puts `text` on the clipboard and confirms it with an information box; does
// nothing without a clipboard. `log_prefix` names the dialog in the log.
void copy_to_clipboard(QDialog* dialog, const QString& text, const QString& title, const QString& message,
                       const char* log_prefix);

}  // namespace vtdl
