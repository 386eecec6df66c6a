/*
 * Runs posted notices on the thread this object lives on, in the order they were posted. A notice
 * that cannot run at once goes to incoming_ under the lock; deliver() moves that batch to pending_
 * and runs it until the time slice is used up, then asks for another turn. wake_posted_ keeps at
 * most one unstarted deliver() in the event loop.
 */
#include "window/VtdlProgressRouterQueue.h"

#include <QElapsedTimer>
#include <QThread>

VtdlProgressRouterQueue::VtdlProgressRouterQueue(QObject* parent) : QObject(parent) {}

void VtdlProgressRouterQueue::post(Notice notice)
{
    bool post_wake = false;
    {
        std::lock_guard guard(lock_);
        const bool own_thread = QThread::currentThread() == thread();
        if (own_thread && depth_ == 0 && incoming_.empty() && pending_.empty()) {
            // Nothing to overtake: no reason to wait for a turn.
            ++depth_;
        } else {
            incoming_.push_back(std::move(notice));
            post_wake = claim_wake();
            // A moved-from function has an unspecified state; null makes the test below reliable.
            notice = nullptr;
        }
    }
    if (notice) {
        notice();
        --depth_;
        return;
    }
    if (post_wake)
        wake();
}

bool VtdlProgressRouterQueue::idle() const
{
    std::lock_guard guard(lock_);
    return incoming_.empty() && pending_.empty();
}

bool VtdlProgressRouterQueue::claim_wake()
{
    const bool first = !wake_posted_;
    wake_posted_ = true;
    return first;
}

void VtdlProgressRouterQueue::wake()
{
    QMetaObject::invokeMethod(this, &VtdlProgressRouterQueue::deliver, Qt::QueuedConnection);
}

void VtdlProgressRouterQueue::deliver()
{
    {
        std::lock_guard guard(lock_);
        // Cleared in the same locked block that empties incoming_, so a later post() asks for a
        // new delivery.
        wake_posted_ = false;
        for (Notice& notice : incoming_)
            pending_.push_back(std::move(notice));
        incoming_.clear();
    }
    QElapsedTimer slice;
    slice.start();
    ++depth_;
    // Time is checked only between notices, so one slow notice can overrun the 4 ms slice.
    while (!pending_.empty() && slice.nsecsElapsed() < kSliceNs) {
        const Notice notice = std::move(pending_.front());
        pending_.pop_front();
        notice();
    }
    --depth_;
    if (pending_.empty())
        return;
    bool post_wake = false;
    {
        std::lock_guard guard(lock_);
        post_wake = claim_wake();
    }
    if (post_wake)
        wake();
}
