/*
 * Reads dialogs back as text and deals with what blocks a test, such as modal message boxes. Group
 * boxes are collected from the dialog's children and sorted by height on screen, and their rows
 * are taken from the grid layout, so titles come in a meaningful order only after the layout has
 * run. Boxes are accepted from a timer, because the code that opens one waits until it is closed.
 * The installation and screenshot folders are passed through environment variables.
 */
#include "support_dialog_kit.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <algorithm>

ModalBoxCloser::ModalBoxCloser()
{
    connect(&timer_, &QTimer::timeout, this, &ModalBoxCloser::look);
    timer_.start(5);
}

// Called from the box's own event loop. Other modal dialogs are left open, and a box is looked at
// again 5 ms later if it is not visible yet.
void ModalBoxCloser::look()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    seen << box->windowTitle() + QLatin1Char('|') + box->text();
    box->accept();
}

// The old value is read before the body overwrites it, so nested objects have to end in reverse
// order.
ScopedInstallDir::ScopedInstallDir(const QString& dir) : previous_(qgetenv("VTDL_INSTALL_DIR"))
{
    qputenv("VTDL_INSTALL_DIR", QFile::encodeName(dir));
}

ScopedInstallDir::~ScopedInstallDir()
{
    qputenv("VTDL_INSTALL_DIR", previous_);
}

namespace {

QString cell_text(QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
    return label ? label->text() : QString();
}

QList<QGroupBox*> groups_top_down(const QWidget* dialog)
{
    QList<QGroupBox*> groups = dialog->findChildren<QGroupBox*>();
    // Stable, so boxes at the same height keep their child order.
    std::stable_sort(groups.begin(), groups.end(), [](QGroupBox* a, QGroupBox* b) { return a->y() < b->y(); });
    return groups;
}

}  // namespace

// Boxes sharing a title are joined; an unknown title gives an empty list.
QStringList group_rows(const QWidget* dialog, const QString& title)
{
    QStringList rows;
    for (QGroupBox* group : groups_top_down(dialog)) {
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        if (group->title() != title || !grid)
            continue;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows << cell_text(grid, row, 0) + QLatin1Char('|') + cell_text(grid, row, 1);
    }
    return rows;
}

QStringList group_titles(const QWidget* dialog)
{
    QStringList titles;
    for (QGroupBox* group : groups_top_down(dialog))
        titles << group->title();
    return titles;
}

QString save_screenshot(QWidget* widget, const QString& name)
{
    QString dir = QString::fromLocal8Bit(qgetenv("VTDL_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        dir = QDir::currentPath();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}
