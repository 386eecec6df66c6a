/*
 * Construction only hands the parent on; the tree behaviour is QTreeView's.
 */
#include "widgets/VtqwTreeView.h"

VtqwTreeView::VtqwTreeView(QWidget* parent) : QTreeView(parent)
{
}
