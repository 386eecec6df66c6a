/*
 * Sets up a single-shot timer that is started through timer(); its timeout runs an empty slot.
 */
#include "widgets/VtqwWidgetDelayedUpdater.h"

VtqwWidgetDelayedUpdater::VtqwWidgetDelayedUpdater(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &VtqwWidgetDelayedUpdater::_onTimeout);
}

void VtqwWidgetDelayedUpdater::_onTimeout()
{
}
