/*
 * Construction only hands the parent on; the list behaviour is QListView's.
 */
#include "widgets/VtqwListView.h"

VtqwListView::VtqwListView(QWidget* parent) : QListView(parent)
{
}
