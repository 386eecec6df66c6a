// How the window comes to its end: whether it is closing and whether the
// teardown has finished, who waits for that, how long a close the user waits
// on may take, and the question before a running download is given up. The
// teardown's steps are the window's; this only keeps their state, so that
// nothing on the user-interface thread has to wait for the end.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

class VtdlClosing : public QObject {
    Q_OBJECT

public:
    // How long a close that the user is waiting on may take before the
    // program ends without it (the teardown then stops the proxy).
    static constexpr int kCloseDeadlineMs = 3000;

    // `window` is the close question's parent.
    explicit VtdlClosing(QWidget* window);

    bool is_closing() const { return closing_; }
    bool is_torn_down() const { return torn_down_; }

    // Closing from now on; `then` runs once the teardown has finished. True
    // for the call that starts the closing.
    bool begin(std::function<void()> then);
    // The teardown has finished: the ones waiting for it run (not for an end
    // that cannot wait, `tell_waiters` false).
    void finish(bool tell_waiters);

    // `expired` runs unless the close has ended within the deadline.
    void start_deadline(std::function<void()> expired);
    void stop_deadline();

    // The close question is open: it comes to the front again.
    bool raise_question();
    // The close question, open without blocking; `stop` runs when the user
    // answers "Stop and close" before the teardown has finished.
    void ask(std::function<void()> stop);

private:
    QWidget* window_;
    bool closing_ = false;
    bool torn_down_ = false;
    std::vector<std::function<void()>> waiters_;
    QTimer deadline_;
    QPointer<QMessageBox> question_;
};
