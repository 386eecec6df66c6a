// What a person would see as broken in a window: text cut off, elided or
// overlapping, a katakana word split across lines, a title the title bar
// must shorten. Each fault is one readable line.
#pragma once

#include <QStringList>

class QWidget;

namespace layoutcheck {

// Every fault of the window and the widgets in it.
QStringList faults(const QWidget* window);

// Line breaks Qt would make in `text` at `width` pixels with the widget's
// font that fall between two katakana letters (the text around each).
QStringList katakana_breaks(const QWidget* widget, const QString& text, int width);

// Writes the window's picture as <VTDL_SCREENSHOT_DIR>/<name>.png; the path,
// empty on failure.
QString screenshot(QWidget* window, const QString& name);

}  // namespace layoutcheck
