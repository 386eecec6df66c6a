/*
 * Answers a title change by setting the title again without joiners; the nested event finds none
 * left, so the recursion stops there.
 */
#include "widgets/VtqwPlainWindowTitles.h"

#include "widgets/VtqwUtility.h"

#include <QEvent>
#include <QWidget>

VtqwPlainWindowTitles::VtqwPlainWindowTitles(QObject* parent) : QObject(parent)
{
}

bool VtqwPlainWindowTitles::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::WindowTitleChange || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString title = widget->windowTitle();
    if (widget->isWindow() && title.contains(QChar(VtqwUtility::kWordJoiner)))
        widget->setWindowTitle(VtqwUtility::withoutWordJoiners(title));  // sends this event once more, then plain
    // The event is not consumed, so the widget still receives it.
    return false;
}
