/*
 * Merges row changes into one range and hands it to the emitter, at once when forced or when the
 * interval has passed, otherwise from a single-shot timer. Both ways end in emitPending(), which
 * restarts the interval.
 */
#include "progress/VtdlRowUpdateThrottle.h"

#include <QTimer>

VtdlRowUpdateThrottle::VtdlRowUpdateThrottle(QObject* owner, Emitter emitter)
    : owner_(owner), emitter_(std::move(emitter))
{
    last_update_.start();
}

void VtdlRowUpdateThrottle::setEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled && timer_)
        timer_->stop();
}

void VtdlRowUpdateThrottle::request(const QModelIndex& first, const QModelIndex& last, bool forced)
{
    if (!enabled_ || !first.isValid())
        return;
    // Changes to row 5 and then row 2 leave the range 2 to 5, so the rows between are announced as
    // well.
    if (!pending_first_.isValid() || first.row() < pending_first_.row())
        pending_first_ = first;
    if (!pending_last_.isValid() || last.row() > pending_last_.row())
        pending_last_ = last;
    if (!forced && last_update_.elapsed() < intervalMs) {
        armTimer();
        return;
    }
    emitPending();
}

void VtdlRowUpdateThrottle::armTimer()
{
    if (!timer_) {
        timer_ = new QTimer(owner_);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, owner_, [this] {
            if (enabled_ && pending_first_.isValid())
                emitPending();
        });
    }
    // A running timer is left alone, so steady requests cannot postpone it. With 30 ms gone it is
    // set for the remaining 45.
    if (!timer_->isActive())
        timer_->start(static_cast<int>(qMax<qint64>(1, intervalMs - last_update_.elapsed())));
}

void VtdlRowUpdateThrottle::emitPending()
{
    // Copied and cleared before the call, so that a request made from inside the emitter starts a
    // new range.
    const QModelIndex first = pending_first_;
    const QModelIndex last = pending_last_;
    pending_first_ = QModelIndex();
    pending_last_ = QModelIndex();
    last_update_.restart();
    if (timer_)
        timer_->stop();
    emitter_(first, last);
}
