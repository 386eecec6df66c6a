// Window titles go to the window manager, which draws them on one line: the
// word joiners the translator puts into katakana words only matter where Qt
// wraps text, and in a title they reach the task bar, window lists and
// xprop as stray characters. Installed on the application, this filter
// takes them out of every window's title as it is set.
#pragma once

#include <QObject>

class VtqwPlainWindowTitles : public QObject {
    Q_OBJECT

public:
    explicit VtqwPlainWindowTitles(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
