#include "widgets/VtqwDialog.h"

VtqwDialog::VtqwDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
}
