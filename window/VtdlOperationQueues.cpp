/*
 * Passes operations through a gate to one of two queue threads and signals when a thread ends. An
 * orderly end is stop(), then waiting until has_finished() is true, while destroy() drops the
 * queues outright. After destroy(), start() and stop() must not be called, as they use the queue
 * pointers unchecked.
 */
#include "window/VtdlOperationQueues.h"

#include "seqop/VtdlOpenOperation.h"
#include "seqop/VtdlSessionSequentialOperationQueue.h"

#include <utility>

// The gates take raw queue pointers, so the queues have to stay declared before them in the class.
VtdlOperationQueues::VtdlOperationQueues(QObject* parent)
    : QObject(parent),
      download_queue_(std::make_unique<VtdlSessionSequentialOperationQueue>()),
      session_queue_(std::make_unique<VtdlSessionSequentialOperationQueue>()),
      download_gate_(new VtdlQueueGate(download_queue_.get(), "download_queue", this)),
      session_gate_(new VtdlQueueGate(session_queue_.get(), "session_queue", this))
{
    session_gate_->set_keep_alive([](QObject* op) { return qobject_cast<VtdlOpenOperation*>(op) != nullptr; });
    connect(session_gate_, &VtdlQueueGate::parked, this, [this](QObject* op) {
        // Stored before the signal, so that a receiver calling take_parked() at once finds it.
        parked_.append(op);
        emit parked();
    });
    // finished() comes once per queue, on this object's thread; has_finished() tells whether both
    // have ended.
    for (VtdlSessionSequentialOperationQueue* queue : {download_queue_.get(), session_queue_.get()})
        connect(queue, &QThread::finished, this, &VtdlOperationQueues::finished, Qt::QueuedConnection);
}

// Defined here, where the queue type is complete, as unique_ptr needs; the queues go before the
// child gates and operations, which ~QObject() deletes.
VtdlOperationQueues::~VtdlOperationQueues() = default;

void VtdlOperationQueues::start()
{
    download_queue_->start();
    session_queue_->start();
}

void VtdlOperationQueues::stop()
{
    download_queue_->stop();
    session_queue_->stop();
}

bool VtdlOperationQueues::has_finished() const
{
    return (!download_queue_ || download_queue_->has_finished()) &&
           (!session_queue_ || session_queue_->has_finished());
}

void VtdlOperationQueues::destroy()
{
    download_queue_.reset();
    session_queue_.reset();
}

void VtdlOperationQueues::submit_download(VtdlSessionSequentialOperation* op, const char* step,
                                          VtdlQueueGate::Result result)
{
    download_gate_->submit(op, step, std::move(result));
}

void VtdlOperationQueues::submit_session(VtdlSessionSequentialOperation* op, const char* step,
                                         VtdlQueueGate::Result result)
{
    session_gate_->submit(op, step, std::move(result));
}

void VtdlOperationQueues::drop_pending()
{
    session_gate_->drop_pending();
    download_gate_->drop_pending();
}

VtdlOperationQueues::Users VtdlOperationQueues::facade_users() const
{
    Users users;
    // Kept as QPointers, so that an operation deleted while the list is held reads as null.
    for (VtdlSessionSequentialOperation* op :
         findChildren<VtdlSessionSequentialOperation*>(QString(), Qt::FindDirectChildrenOnly))
        users.append(op);
    return users;
}

QList<VtdlOpenOperation*> VtdlOperationQueues::open_operations() const
{
    return findChildren<VtdlOpenOperation*>(QString(), Qt::FindDirectChildrenOnly);
}

bool VtdlOperationQueues::open_in_use() const
{
    for (const VtdlOpenOperation* op : open_operations())
        if (op->is_in_use())
            return true;
    return false;
}
