/*
 * The label's click signals run before QLabel's own release handling, which is skipped once a slot
 * deletes the label.
 */
#include "widgets/VtqwLabel.h"

VtqwLabel::VtqwLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
}

VtqwLabel::VtqwLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags)
{
}

void VtqwLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (release_tracker_.report_release(this))
        QLabel::mouseReleaseEvent(event);
}
