#include "widgets/VtqwLabel.h"

#include <QPointer>

VtqwLabel::VtqwLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
}

VtqwLabel::VtqwLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags)
{
}

void VtqwLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool is_double = release_tracker_.release();
    // A slot may delete this widget; nothing of it is touched afterwards then.
    const QPointer<VtqwLabel> self(this);
    emit clicked();
    if (!self)
        return;
    if (is_double)
        emit doubleClicked();
    if (!self)
        return;
    QLabel::mouseReleaseEvent(event);
}
