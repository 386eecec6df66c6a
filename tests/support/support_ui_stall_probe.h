// How long the user-interface thread went without processing events: a
// short repeating timer on that thread notes every gap between its turns.
// A modal box's own event loop runs the timer too, so an open box is not a
// stall; a sleep, a join or a long computation on the thread is.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace wintest {

class UiStallProbe : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 5;

    explicit UiStallProbe(QObject* parent = nullptr);
    void start();
    void stop() { timer_.stop(); }
    // The longest gap beyond one tick since start, in milliseconds.
    qint64 longest_stall_ms() const { return longest_; }

private:
    void tick();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

}  // namespace wintest
