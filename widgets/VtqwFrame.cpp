#include "widgets/VtqwFrame.h"

#include <QPointer>

VtqwFrame::VtqwFrame(QWidget* parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
}

void VtqwFrame::mouseReleaseEvent(QMouseEvent* event)
{
    const bool is_double = release_tracker_.release();
    // A slot may delete this widget; nothing of it is touched afterwards then.
    const QPointer<VtqwFrame> self(this);
    emit clicked();
    if (!self)
        return;
    if (is_double)
        emit doubleClicked();
    if (!self)
        return;
    QFrame::mouseReleaseEvent(event);
}
