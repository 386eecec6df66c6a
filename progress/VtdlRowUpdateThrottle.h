// Pending rectangle and 75 ms limit shared by the progress models: progress
// caused by data reaches the views at most every 75 ms, every other change at
// once together with whatever was pending. A change held back is emitted by a
// timer once the interval is over, so that a transfer that stalls right after
// it still shows its last bytes.
#pragma once

#include <QElapsedTimer>
#include <QModelIndex>

#include <functional>

class QObject;
class QTimer;

class VtdlRowUpdateThrottle {
public:
    static constexpr qint64 intervalMs = 75;
    using Emitter = std::function<void(const QModelIndex& first, const QModelIndex& last)>;

    // The timer is made on first use, as a child of owner.
    VtdlRowUpdateThrottle(QObject* owner, Emitter emitter);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Widens the pending rectangle by the rows of first and last, and emits it
    // now unless the update is not forced and the interval is not over yet.
    // Does nothing while disabled or for an invalid index.
    void request(const QModelIndex& first, const QModelIndex& last, bool forced);

    bool hasPending() const { return pending_first_.isValid(); }

private:
    void emitPending();
    void armTimer();

    QObject* owner_;
    Emitter emitter_;
    QTimer* timer_ = nullptr;
    bool enabled_ = false;
    QElapsedTimer last_update_;
    QModelIndex pending_first_;
    QModelIndex pending_last_;
};
