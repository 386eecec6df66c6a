// Small helpers the window tests share: find a widget of the window by its
// object name, press a tool button as a click does, keep a screenshot.
#pragma once

#include "window/VtdlDownloader.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace wintest {

inline QString label_text(const VtdlDownloader& window, const char* name)
{
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no label %1>").arg(QLatin1String(name));
}

inline QToolButton* tool_button(const VtdlDownloader& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

inline void press(QToolButton* button)
{
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    // The button reports its default action's trigger, as a click does.
    button->defaultAction()->trigger();
}

// Into the build tree's screenshot folder, to be looked at.
inline void save_screenshot(QWidget* widget, const QString& name)
{
    const QString dir = QStringLiteral(VTDL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace wintest
