// Walks a widget tree the way assistive technology sees it (through
// QAccessible's interfaces) and lists what a screen reader could not name:
// an interactive element without an accessible name, a progress bar without
// a value or whose shown text does not reach it, a dialog without a title. Header only, for any test:
//
//     #include "tests/vtdl_accessibility_check.h"
//     window.show();
//     VTDL_VERIFY_ACCESSIBLE(&window);
//
// Only what is shown is checked; hidden widgets are skipped with their
// children, so show the window (and switch to each style) first. Cells of
// item views are not walked (an empty cell is normal); query them with
// vtdl_test::accessibleCell().
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaObject>
#include <QObject>
#include <QProgressBar>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace vtdl_test {

inline bool isInteractiveRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ProgressBar:
    case QAccessible::Dialog:
        return true;
    default:
        return false;
    }
}

// Parts that Qt names on its own terms or that carry no meaning of their own.
inline bool isExemptRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::ScrollBar:
    case QAccessible::Separator:
    case QAccessible::Grip:
    case QAccessible::Cell:
    case QAccessible::Row:
    case QAccessible::RowHeader:
    case QAccessible::ColumnHeader:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
        return true;
    default:
        return false;
    }
}

inline QString describe(QAccessibleInterface* iface)
{
    QObject* object = iface->object();
    QString text = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    if (object && !object->objectName().isEmpty())
        text += QLatin1Char('#') + object->objectName();
    return text;
}

inline void collectAccessibilityProblems(QAccessibleInterface* iface, const QString& path, QStringList& problems,
                                         int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = iface->role();
    const QString here = path.isEmpty() ? describe(iface) : path + QStringLiteral(" > ") + describe(iface);
    const bool interactive = isInteractiveRole(role) || (state.focusable && !isExemptRole(role));
    if (interactive && !isExemptRole(role) && iface->text(QAccessible::Name).trimmed().isEmpty())
        problems << here + QStringLiteral(": no accessible name");
    if (role == QAccessible::ProgressBar) {
        QAccessibleValueInterface* value = iface->valueInterface();
        if (!value || !value->currentValue().isValid())
            problems << here + QStringLiteral(": reports no value");
        // Qt reads out only the number; a text shown on the bar ("Waiting ...")
        // must reach assistive technology through the name or description.
        if (const auto* bar = qobject_cast<const QProgressBar*>(iface->object())) {
            const QString description = iface->text(QAccessible::Description);
            QString shown = bar->isTextVisible() ? bar->text() : QString();
            const QString number = iface->text(QAccessible::Value);
            const bool told = shown.isEmpty() || QString(shown).remove(QLatin1Char('%')).trimmed() == number
                || description.contains(shown) || iface->text(QAccessible::Name).contains(shown);
            if (!told)
                problems << here + QStringLiteral(": shows \"") + shown
                        + QStringLiteral("\" but assistive technology does not get it");
            if (bar->minimum() == bar->maximum() && description.trimmed().isEmpty())
                problems << here + QStringLiteral(": busy, and no description says what it does");
        }
    }
    // A view's cells are data, not controls; the view itself is checked.
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectAccessibilityProblems(iface->child(i), here, problems, depth + 1);
}

// One line per problem, with the path of classes to the widget at fault.
inline QStringList accessibilityProblems(QWidget* root)
{
    QStringList problems;
    collectAccessibilityProblems(QAccessible::queryAccessibleInterface(root), QString(), problems);
    return problems;
}

// The accessible cell of an item view at row and column, or null.
inline QAccessibleInterface* accessibleCell(QWidget* view, int row, int column)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
    return table ? table->cellAt(row, column) : nullptr;
}

}  // namespace vtdl_test

#define VTDL_VERIFY_ACCESSIBLE(widget)                                                          \
    do {                                                                                        \
        const QStringList vtdl_problems_ = vtdl_test::accessibilityProblems(widget);            \
        QVERIFY2(vtdl_problems_.isEmpty(), qPrintable(vtdl_problems_.join(QLatin1Char('\n')))); \
    } while (false)
