#include "widgets/VtqwMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QEvent>

namespace {

// Room of a title bar besides the title: the window icon and up to three
// buttons (minimise, maximise, close) with their margins, as Breeze and
// Adwaita draw them.
constexpr int kTitleBarDecorationWidth = 110;

// Standard buttons in the order they are added: Ok (0x400) up to
// RestoreDefaults (0x8000000).
constexpr unsigned kFirstButton = QMessageBox::FirstButton;
constexpr unsigned kLastButton = QMessageBox::LastButton;

// exec() answers the standard button's value, or -1 when the box was closed
// without any button.
QMessageBox::StandardButton runModal(QMessageBox* box)
{
    QPointer<QMessageBox> guard(box);
    const int result = box->exec();
    if (!guard)
        return QMessageBox::Cancel;
    QAbstractButton* clicked = box->clickedButton();
    if (result == -1 || !clicked)
        return QMessageBox::Cancel;
    const QMessageBox::StandardButton button = box->standardButton(clicked);
    return button == QMessageBox::NoButton ? QMessageBox::Cancel : button;
}

}  // namespace

VtqwMessageBox::VtqwMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                               QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags)
{
}

int VtqwMessageBox::titleRoomWidth(const QWidget* window)
{
    // Title bars mostly draw the title in bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarDecorationWidth;
}

bool VtqwMessageBox::event(QEvent* event)
{
    // QMessageBox sizes itself from its texts whenever it is shown or laid
    // out again and leaves the title only 50 pixels of decoration: a short
    // text under a longer title had the title bar cut it ("Confir...ation").
    const bool handled = QMessageBox::event(event);
    if (event->type() != QEvent::Show && event->type() != QEvent::LayoutRequest &&
        event->type() != QEvent::FontChange && event->type() != QEvent::LanguageChange)
        return handled;
    const int wanted = titleRoomWidth(this);
    if (width() < wanted) {
        const int height_for_width =
            layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted) : height();
        setFixedSize(wanted, qMax(height(), height_for_width));
    }
    return handled;
}

QMessageBox::StandardButton VtqwMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                                        StandardButtons buttons, StandardButton default_button)
{
    return runBox(Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton VtqwMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                                                    StandardButtons buttons, StandardButton default_button)
{
    return runBox(Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton VtqwMessageBox::runBox(Icon icon, QWidget* parent, const QString& title,
                                                 const QString& text, StandardButtons buttons,
                                                 StandardButton default_button)
{
    auto* box = new VtqwMessageBox(icon, title, text, NoButton, parent);
    QPushButton* default_push = nullptr;
    QPushButton* first_accept = nullptr;
    for (unsigned flag = kFirstButton; flag <= kLastButton; flag <<= 1) {
        const auto button = static_cast<StandardButton>(flag);
        if (!buttons.testFlag(button))
            continue;
        QPushButton* push = box->addButton(button);
        if (!push)
            continue;
        if (button == default_button)
            default_push = push;
        if (!first_accept && box->buttonRole(push) == AcceptRole)
            first_accept = push;
    }
    if (!default_push)
        default_push = first_accept;
    if (default_push)
        box->setDefaultButton(default_push);
    QPointer<VtqwMessageBox> guard(box);
    const StandardButton result = runModal(box);
    // A parent deleted while the box ran takes the box with it.
    delete guard.data();
    return result;
}

namespace vtqw::util {

QMessageBox::StandardButton information_ex(QWidget* parent, const QString& title, const QString& text,
                                           const QString& informative_text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button)
{
    qDebug().noquote() << "vtqw::util::information_ex ...";
    auto* box = new VtqwMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::NoButton, parent);
    if (!title.isEmpty())
        box->setWindowTitle(title);
    if (!text.isEmpty()) {
        const bool headline = !informative_text.isEmpty();
        box->setText(headline ? QStringLiteral("<b>") + text + QStringLiteral("</b>") : text);
    }
    if (!informative_text.isEmpty())
        box->setInformativeText(informative_text);
    box->setStandardButtons(buttons);
    box->setDefaultButton(default_button);
    qDebug().noquote() << "vtqw::util::information_ex params_set.";
    QPointer<VtqwMessageBox> guard(box);
    const QMessageBox::StandardButton result = runModal(box);
    qDebug().noquote() << QStringLiteral("vtqw::util::information_ex result=%1.").arg(int(result));
    if (guard)
        guard->deleteLater();
    qDebug().noquote() << "vtqw::util::information_ex done.";
    return result;
}

}  // namespace vtqw::util
