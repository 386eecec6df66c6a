#include "widgets/VtqwDialog.h"

#include <QLayout>
#include <QShowEvent>

VtqwDialog::VtqwDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
}

void VtqwDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog takes its size hint, which Qt computes without wrapping: at
    // the width it gets, wrapped labels may need more lines than that height
    // holds (longer words of another language, a scaled font).
    QLayout* box = layout();
    if (!box || !box->hasHeightForWidth())
        return;
    const int wanted = box->totalHeightForWidth(width());
    if (height() < wanted && wanted <= maximumHeight())
        resize(width(), wanted);
}
