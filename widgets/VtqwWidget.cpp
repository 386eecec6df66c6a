/*
 * Hands a mouse release to QWidget only when the tracker's report_release() returns true.
 */
#include "widgets/VtqwWidget.h"

VtqwWidget::VtqwWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
}

void VtqwWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (release_tracker_.report_release(this))
        QWidget::mouseReleaseEvent(event);
}
