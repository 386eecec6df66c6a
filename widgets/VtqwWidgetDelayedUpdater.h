// A timer owned by a widget for updates that are put off to a later turn of
// the event loop. No widget of this program defers anything yet, so the
// timeout does nothing.
#pragma once

#include <QObject>
#include <QTimer>

class VtqwWidgetDelayedUpdater : public QObject {
    Q_OBJECT

public:
    explicit VtqwWidgetDelayedUpdater(QObject* parent = nullptr);

    QTimer& timer() { return timer_; }

private slots:
    void _onTimeout();

private:
    QTimer timer_;
};
