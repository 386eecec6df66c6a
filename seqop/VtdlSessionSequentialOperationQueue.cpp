/*
 * Runs registered operations one at a time on a thread of its own. Callers on other threads append
 * to a deque; the worker executes the operation at its front and removes it only afterwards, so a
 * running operation still counts when a new one is checked for conflicts. One mutex guards the
 * deque, the sequence counter and the change counter that wakes the worker. A stop sets a shared
 * flag, which ends the worker's loop; the worker then marks itself finished, emits its signal and
 * wakes joiners.
 */
#include "seqop/VtdlSessionSequentialOperationQueue.h"

#include "seqop/VtdlSessionSequentialOperation.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// Only a foreground operation (none in this system) is looked at in steps:
// nothing tells the queue when it finishes.
constexpr auto kForegroundStep = std::chrono::milliseconds(16);

// The tail goes through %s and is not used as the format, so a percent sign in an operation's name
// is printed as it is.
void logLine(const char* function, const QString& tail)
{
    qDebug("vtdl::sess_seqop_q::%s%s", function, qUtf8Printable(tail));
}

}  // namespace

VtdlSessionSequentialOperationQueue::VtdlSessionSequentialOperationQueue(QObject* parent)
    : QThread(parent), stopped_(std::make_shared<std::atomic<bool>>(false))
{
    // Qt names the thread after the object.
    setObjectName(QStringLiteral("vtdl-queue"));
    // Comes last because the worker may enter run() at once and use the stop flag and the object
    // name.
    start();
}

VtdlSessionSequentialOperationQueue::~VtdlSessionSequentialOperationQueue()
{
    // Even when finished_ is already true, the wait() below is needed: run() sets it while holding
    // lock_ and still has to release that lock and notify ended_, both members of this object.
    if (!finished_.load()) {
        stop();
        join();
    }
    wait();
}

bool VtdlSessionSequentialOperationQueue::registerOperation(VtdlSessionSequentialOperation* operation)
{
    if (!operation)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // Tested under the lock that stop() holds while setting the flag, so no operation can slip in
    // after stop() has gone through the deque to wake waiters.
    if (stopped_->load()) {
        logLine("registerOperation", QStringLiteral(" skipped [stopped]."));
        return false;
    }
    // The first operation gets 1. A number is used up even if reg_op then refuses the operation,
    // and the cast wraps: the 65536th call gives 0, the next one 1.
    operation->set_sequence(static_cast<std::uint16_t>(++next_sequence_));
    return reg_op(operation);
}

bool VtdlSessionSequentialOperationQueue::canPerformOperationAsForeground(VtdlSessionSequentialOperation* operation)
{
    if (!operation)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // The answer holds only for this moment: nothing is reserved, and another operation may be
    // registered once the lock is released.
    return can_perf_op_fg(operation);
}

bool VtdlSessionSequentialOperationQueue::unregisterForegroundOperation(VtdlSessionSequentialOperation* operation)
{
    // Background operations are refused here because the worker itself removes them in pop_op.
    if (!operation || operation->is_background())
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    return unreg_fg_op(operation);
}

bool VtdlSessionSequentialOperationQueue::reg_op(VtdlSessionSequentialOperation* operation)
{
    logLine("reg_op ", operation->log_name() + QStringLiteral(" ..."));
    // The new operation is asked about each queued one, including the one now running, and the
    // first conflict ends the search. An empty queue accepts anything.
    for (VtdlSessionSequentialOperation* queued : operations_) {
        if (!operation->can_register_with(queued)) {
            operation->set_conflict(*queued);
            logLine("reg_op", QStringLiteral(" skipped [cannot_reg, this=%1, other=%2].")
                                  .arg(operation->log_name(), queued->log_name()));
            return false;
        }
    }
    operation->attach_queue(stopped_);
    operations_.push_back(operation);
    notify_locked();
    logLine("reg_op", QStringLiteral(" registered."));
    return true;
}

// Unlike reg_op, this asks can_perform_with, records no conflict in the operation and leaves the
// queue as it was. The caller holds lock_.
bool VtdlSessionSequentialOperationQueue::can_perf_op_fg(VtdlSessionSequentialOperation* operation)
{
    logLine("can_perf_op_fg ", operation->log_name() + QStringLiteral(" ..."));
    for (VtdlSessionSequentialOperation* queued : operations_) {
        if (!operation->can_perform_with(queued)) {
            logLine("can_perf_op_fg", QStringLiteral(" skipped [cannot_perf, this=%1, other=%2].")
                                          .arg(operation->log_name(), queued->log_name()));
            return false;
        }
    }
    logLine("can_perf_op_fg", QStringLiteral(" available."));
    return true;
}

bool VtdlSessionSequentialOperationQueue::unreg_fg_op(VtdlSessionSequentialOperation* operation)
{
    logLine("unreg_fg_op ", operation->log_name() + QStringLiteral(" ..."));
    // Matched by pointer, at any position. A foreground operation that fetch_op has already
    // dropped as finished is not found, and the caller gets false.
    const auto found = std::find(operations_.begin(), operations_.end(), operation);
    if (found == operations_.end()) {
        logLine("unreg_fg_op", QStringLiteral(" skipped [not_found]."));
        return false;
    }
    operations_.erase(found);
    notify_locked();
    logLine("unreg_fg_op", QStringLiteral(" done."));
    return true;
}

// The caller must hold lock_, since generation_ is a plain integer that the worker's wait
// condition reads under the same lock.
void VtdlSessionSequentialOperationQueue::notify_locked()
{
    ++generation_;
    wake_.notify_all();
}

void VtdlSessionSequentialOperationQueue::run()
{
    logLine("run", QStringLiteral(" ..."));
    while (VtdlSessionSequentialOperation* operation = fetch_op()) {
        try {
            operation->exec();
        } catch (...) {
            // Each operation reports its own failures; nothing may end the worker.
        }
        // Reached after an exception too; otherwise the same operation would stay at the front and
        // be fetched again.
        pop_op(operation);
    }
    // Logged before the end is told, so that a joiner finds the line.
    logLine("run", QStringLiteral(" done."));
    {
        std::lock_guard<std::mutex> guard(lock_);
        finished_.store(true);
        // Under the lock: stop(context, ...) then either sees finished_ or
        // has connected before this emission.
        emit workerEnded();
    }
    ended_.notify_all();
}

VtdlSessionSequentialOperation* VtdlSessionSequentialOperationQueue::fetch_op()
{
    std::unique_lock<std::mutex> guard(lock_);
    logLine("fetch_op", QStringLiteral(" ..."));
    // The flag is tested before the front is looked at, so operations still queued at a stop are
    // never started.
    while (!stopped_->load()) {
        bool foreground_running = false;
        if (!operations_.empty()) {
            VtdlSessionSequentialOperation* front = operations_.front();
            // Returned without being popped; pop_op removes it after exec(). It is marked as in
            // the worker while the lock is still held.
            if (front->is_background()) {
                front->set_in_worker(true);
                logLine("fetch_op", QStringLiteral(" fetched %1.").arg(front->log_name()));
                return front;
            }
            if (front->is_finished()) {
                operations_.pop_front();
                notify_locked();
                logLine("fetch_op", QStringLiteral(" maybe_fg_finished"));
            } else {
                logLine("fetch_op", QStringLiteral(" maybe_fg_running"));
                foreground_running = true;
            }
        }
        const std::uint64_t seen = generation_;
        // Spurious wake-ups keep waiting; a change of the queue or a stop ends the wait.
        auto changed = [this, seen] { return stopped_->load() || generation_ != seen; };
        if (foreground_running)
            wake_.wait_for(guard, kForegroundStep, changed);
        else
            wake_.wait(guard, changed);
    }
    logLine("fetch_op", QStringLiteral(" skipped [stopped]."));
    return nullptr;
}

void VtdlSessionSequentialOperationQueue::pop_op(VtdlSessionSequentialOperation* operation)
{
    logLine("pop_op ", operation->log_name() + QStringLiteral(" ..."));
    std::lock_guard<std::mutex> guard(lock_);
    // The front is still the operation just run: registration only appends, and
    // unregisterForegroundOperation turns background operations away.
    if (!operations_.empty())
        operations_.pop_front();
    notify_locked();
    // Before the worker lets go: an owner deleting the operation afterwards
    // also drops this pending deletion.
    if (operation->is_background())
        operation->deleteLater();
    // The last use of the operation by this thread: its owner may delete it now.
    operation->set_in_worker(false);
    logLine("pop_op", QStringLiteral(" done."));
}

void VtdlSessionSequentialOperationQueue::stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    // Set under lock_ so that the worker cannot miss the wake-up between testing its wait
    // condition and going to sleep.
    stopped_->store(true);
    notify_locked();
    // The running operation (the front one) may wait for the user interface.
    for (VtdlSessionSequentialOperation* operation : operations_)
        operation->wake_waiters();
    logLine("stop", QStringLiteral(" done."));
}

void VtdlSessionSequentialOperationQueue::stop(QObject* context, std::function<void()> on_ended)
{
    // Must come before the guard below: stop() takes lock_ itself, and a std::mutex cannot be
    // locked twice by one thread.
    stop();
    std::lock_guard<std::mutex> guard(lock_);
    if (finished_.load()) {
        // Queued even if the caller is on the context's own thread, so on_ended does not run
        // inside this call.
        QMetaObject::invokeMethod(context, std::move(on_ended), Qt::QueuedConnection);
        return;
    }
    connect(this, &VtdlSessionSequentialOperationQueue::workerEnded, context, std::move(on_ended),
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void VtdlSessionSequentialOperationQueue::join()
{
    logLine("join", QStringLiteral(" ..."));
    std::unique_lock<std::mutex> guard(lock_);
    // Returns at once if the worker has already ended. Calling this from an operation's exec()
    // would block forever, since finished_ is set only after the worker's loop.
    ended_.wait(guard, [this] { return finished_.load(); });
    logLine("join", QStringLiteral(" done."));
}
