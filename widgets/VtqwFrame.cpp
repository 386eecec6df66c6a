/*
 * Click signals go out first; QFrame handles the release only if the frame survives.
 */
#include "widgets/VtqwFrame.h"

VtqwFrame::VtqwFrame(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
}

void VtqwFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (release_tracker_.report_release(this))
        QFrame::mouseReleaseEvent(event);
}
