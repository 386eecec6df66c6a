#include "widgets/VtqwTextEdit.h"

VtqwTextEdit::VtqwTextEdit(QWidget* parent) : QTextEdit(parent)
{
}

// The shortcuts have no action of their own in this program.
void VtqwTextEdit::_onCtrlKPressed()
{
}

void VtqwTextEdit::_onCtrlHPressed()
{
}

void VtqwTextEdit::_onCtrlYPressed()
{
}
