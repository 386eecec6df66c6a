/*
 * Feeds operations to a queue one at a time. submit() appends to pending_, and try_next()
 * registers the first entry once the occupant has left; the event filter on the occupant notices
 * its deferred deletion and triggers the next attempt through the event loop.
 */
#include "window/VtdlQueueGate.h"

#include "seqop/VtdlSessionSequentialOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"

#include <QEvent>

VtdlQueueGate::VtdlQueueGate(VtdlSessionSequentialOperationQueue* queue, const char* name, QObject* parent)
    : QObject(parent), queue_(queue), name_(name)
{
}

void VtdlQueueGate::submit(VtdlSessionSequentialOperation* operation, const char* step, Result result)
{
    pending_.append(Pending{operation, step, std::move(result)});
    try_next();
}

// The registered occupant is not touched, and the Result callbacks of the dropped entries are not
// called.
void VtdlQueueGate::drop_pending()
{
    const QList<Pending> dropped = std::exchange(pending_, {});
    for (const Pending& pending : dropped) {
        qDebug("vtdl::downloader::%s reg_op skipped [connection_gone].", pending.step);
        if (pending.operation)
            pending.operation->deleteLater();
    }
}

// The queue pops an operation before it asks for its deletion, so the queue
// is free again once that request arrives here.
bool VtdlQueueGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::DeferredDelete || watched != occupant_)
        return false;
    occupant_left_ = true;
    QMetaObject::invokeMethod(this, &VtdlQueueGate::try_next, Qt::QueuedConnection);
    // Returning false lets the deletion go ahead; returning true swallows the event, so a parked
    // operation stays alive.
    if (!keep_ || !keep_(watched))
        return false;
    // Without the filter, a later deletion request for the parked object is not intercepted here.
    watched->removeEventFilter(this);
    emit parked(watched);
    return true;
}

void VtdlQueueGate::try_next()
{
    while (!pending_.isEmpty()) {
        // A stopped queue does not make entries wait: they fall through and are refused below.
        if (occupant_ && !occupant_left_ && !queue_->is_stopped()) {
            qDebug("vtdl::downloader::%s reg_op waiting [%s_busy].", pending_.first().step, name_);
            return;
        }
        Pending next = pending_.takeFirst();
        if (!next.operation)
            continue;
        const bool registered = !queue_->is_stopped() && queue_->registerOperation(next.operation);
        if (registered) {
            occupant_ = next.operation;
            occupant_left_ = false;
            next.operation->installEventFilter(this);
            // Covers an occupant destroyed directly, without a DeferredDelete event; occupant_ is
            // then null.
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
