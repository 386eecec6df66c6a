// The auto-resume countdown: due a fixed time after it starts, ticking once
// a second so that the status line can count the seconds down. Due times
// come from the window's clock, so a test can move time on.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

class VtdlAutoResumeCountdown : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    VtdlAutoResumeCountdown(int seconds, int tick_ms, Clock now, QObject* parent);

    bool is_running() const { return running_; }
    // Whole seconds left, as of the last tick (rounded up).
    qint64 seconds_left() const { return seconds_left_; }

    void start();
    void stop();
    // At a tick: whether the time has come; otherwise the seconds left are
    // brought up to date.
    bool is_due();

signals:
    void ticked();

private:
    const int seconds_;
    const int tick_ms_;
    Clock now_;
    bool running_ = false;
    QDateTime due_;
    qint64 seconds_left_ = 0;
    QTimer timer_;
};
