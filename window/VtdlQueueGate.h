// The way onto one operation queue. A queue holds one operation at a time,
// and the operation ahead may still be leaving it (its end has been taken,
// its worker is returning): an operation submitted meanwhile is registered as
// soon as that one is gone, instead of being refused or retried on a timer.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class VtdlSessionSequentialOperation;
class VtdlSessionSequentialOperationQueue;

class VtdlQueueGate : public QObject {
    Q_OBJECT

public:
    // `registered(false)`: refused for good, the operation is deleted later.
    using Result = std::function<void(bool registered)>;

    VtdlQueueGate(VtdlSessionSequentialOperationQueue* queue, const char* name, QObject* parent);

    void submit(VtdlSessionSequentialOperation* operation, const char* step, Result result = {});
    // The connection the waiting operations were made on has gone.
    void drop_pending();
    // Operations for which `keep` answers true are not deleted when they
    // leave the queue; `parked` hands them over instead.
    void set_keep_alive(std::function<bool(QObject*)> keep) { keep_ = std::move(keep); }

signals:
    void parked(QObject* operation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool has_pending() const { return !pending_.isEmpty(); }

private:
    struct Pending {
        QPointer<VtdlSessionSequentialOperation> operation;
        const char* step;
        Result result;
    };

    void try_next();

    VtdlSessionSequentialOperationQueue* queue_;
    const char* name_;
    QPointer<VtdlSessionSequentialOperation> occupant_;
    bool occupant_left_ = false;
    std::function<bool(QObject*)> keep_;
    QList<Pending> pending_;
};
