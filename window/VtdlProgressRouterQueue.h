// The notices of a download operation on their way to the progress router:
// posted from the operation's worker thread, delivered on the router's thread
// in slices of bounded time. A burst of thousands (the accepted names of a
// large folder, the small files of a fast transfer) is worked off over several
// event-loop turns instead of one, so that the window paints and answers in
// between; the order of the notices is kept. A notice posted on the router's
// own thread with nothing waiting is delivered at once.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class VtdlProgressRouterQueue : public QObject {
    Q_OBJECT

public:
    using Notice = std::function<void()>;
    // Long enough to work off a few thousand notices, short enough that two
    // slices in one pass of the loop still leave room for painting and input.
    static constexpr qint64 kSliceNs = 4'000'000;

    explicit VtdlProgressRouterQueue(QObject* parent = nullptr);

    // Any thread.
    void post(Notice notice);
    // Notices posted and not yet delivered.
    bool idle() const;

private:
    // Under lock_: true for the one caller that is to post the next delivery.
    bool claim_wake();
    void wake();
    void deliver();

    mutable std::mutex lock_;
    std::deque<Notice> incoming_;  // guarded by lock_
    bool wake_posted_ = false;     // guarded by lock_
    // Owned by the router's thread. A box opened by a notice runs its own
    // event loop, which may deliver the next ones meanwhile: each is taken
    // off the queue before it runs.
    std::deque<Notice> pending_;
    int depth_ = 0;
};
