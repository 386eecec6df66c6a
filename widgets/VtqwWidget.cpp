#include "widgets/VtqwWidget.h"

#include <QPointer>

VtqwWidget::VtqwWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
}

void VtqwWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool is_double = release_tracker_.release();
    // A slot may delete this widget; nothing of it is touched afterwards then.
    const QPointer<VtqwWidget> self(this);
    emit clicked();
    if (!self)
        return;
    if (is_double)
        emit doubleClicked();
    if (!self)
        return;
    QWidget::mouseReleaseEvent(event);
}
