// Message boxes of the program: fixed-size dialogs with only the buttons
// asked for, and a variant that sets a bold headline over a detail text.
#pragma once

#include <QMessageBox>

class VtqwMessageBox : public QMessageBox {
    Q_OBJECT

public:
    VtqwMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                   QWidget* parent = nullptr,
                   Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    // Run a box modally; the clicked button, or Cancel when it was closed
    // without one.
    static StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                      StandardButtons buttons = Ok, StandardButton default_button = NoButton);
    static StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                  StandardButtons buttons = Ok, StandardButton default_button = NoButton);

    // The width a window needs so that the title bar shows its whole title
    // next to the window manager's icon and buttons.
    static int titleRoomWidth(const QWidget* window);

protected:
    bool event(QEvent* event) override;

private:
    static StandardButton runBox(Icon icon, QWidget* parent, const QString& title, const QString& text,
                                 StandardButtons buttons, StandardButton default_button);
};

namespace vtqw::util {

// An information box whose text becomes a bold headline when an informative
// text follows it. Empty title, text or informative text are left unset.
QMessageBox::StandardButton information_ex(QWidget* parent, const QString& title, const QString& text,
                                           const QString& informative_text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton default_button = QMessageBox::NoButton);

}  // namespace vtqw::util
