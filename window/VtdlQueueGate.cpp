#include "window/VtdlQueueGate.h"

#include "seqop/VtdlSessionSequentialOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"

VtdlQueueGate::VtdlQueueGate(VtdlSessionSequentialOperationQueue* queue, const char* name, QObject* parent)
    : QObject(parent), queue_(queue), name_(name)
{
}

void VtdlQueueGate::submit(VtdlSessionSequentialOperation* operation, const char* step, Result result)
{
    pending_.append(Pending{operation, step, std::move(result)});
    try_next();
}

void VtdlQueueGate::drop_pending()
{
    const QList<Pending> dropped = std::exchange(pending_, {});
    for (const Pending& pending : dropped) {
        qDebug("vtdl::downloader::%s reg_op skipped [connection_gone].", pending.step);
        if (pending.operation)
            pending.operation->deleteLater();
    }
}

// The queue pops an operation before it lets it be deleted, so the queue is
// free again by the time the occupant is destroyed.
void VtdlQueueGate::try_next()
{
    while (!pending_.isEmpty()) {
        if (occupant_ && !queue_->is_stopped()) {
            qDebug("vtdl::downloader::%s reg_op waiting [%s_busy].", pending_.first().step, name_);
            return;
        }
        Pending next = pending_.takeFirst();
        if (!next.operation)
            continue;
        const bool registered = !queue_->is_stopped() && queue_->registerOperation(next.operation);
        if (registered) {
            occupant_ = next.operation;
            connect(next.operation, &QObject::destroyed, this, &VtdlQueueGate::try_next, Qt::QueuedConnection);
            qDebug("vtdl::downloader::%s reg_op done.", next.step);
        } else {
            // Never registered, so never run: nothing else will finish it.
            qDebug("vtdl::downloader::%s reg_op failed.", next.step);
            next.operation->deleteLater();
        }
        if (next.result)
            next.result(registered);
    }
}
