/*
 * Construction only hands the parent on; items and behaviour are QTreeWidget's.
 */
#include "widgets/VtqwTreeWidget.h"

VtqwTreeWidget::VtqwTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
}
