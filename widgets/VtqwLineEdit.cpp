#include "widgets/VtqwLineEdit.h"

VtqwLineEdit::VtqwLineEdit(QWidget* parent) : QLineEdit(parent)
{
}

// The shortcuts have no action of their own in this program.
void VtqwLineEdit::_onCtrlKPressed()
{
}

void VtqwLineEdit::_onCtrlHPressed()
{
}

void VtqwLineEdit::_onCtrlYPressed()
{
}
