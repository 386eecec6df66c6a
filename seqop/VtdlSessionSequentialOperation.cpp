/*
 * Carries what session operations share: running the work, translating its exceptions and waiting.
 * run_exec calls the work through perform, then the follow-up step, then raises the finished flag.
 * The waits sleep on one condition variable in WaitState, so a changed flag needs a wake after it.
 * The queue hands over its stop flag with attach_queue and brackets its use of the operation with
 * set_in_worker, which detach_from_worker waits for.
 */
#include "seqop/VtdlSessionSequentialOperation.h"

#include "fs/VtfsLogMask.h"
#include "fs/base/VtfsFileSystemException.h"

#include <QThread>
#include <QtGlobal>
#include <chrono>

namespace {
constexpr auto kFinishLimit = std::chrono::milliseconds(500);
}  // namespace

void VtdlSessionSequentialOperation::WaitState::wake()
{
    // Taking the lock orders the change before a waiter's look at it.
    { std::lock_guard<std::mutex> guard(lock); }
    // Without the pass through the lock, change and notify could both fall between a waiter's
    // check and its sleep, and the wake would be lost.
    changed.notify_all();
}

VtdlSessionSequentialOperation::VtdlSessionSequentialOperation(const QString& name, QObject* parent)
    : QObject(parent),
      name_(name),
      created_(QDateTime::currentDateTime()),
      waits_(std::make_shared<WaitState>())
{
    if (parent) {
        // Direct: the flag must be up before the parent deletes its children.
        std::shared_ptr<WaitState> waits = waits_;
        // Captures the wait state and not this, since the operation may be deleted before its
        // parent.
        connect(parent, &QObject::destroyed, parent, [waits] {
            waits->owner_gone.store(true);
            waits->wake();
        }, Qt::DirectConnection);
    }
}

// Does not detach: the members of the concrete class are already gone here, so its own destructor
// has to do that.
VtdlSessionSequentialOperation::~VtdlSessionSequentialOperation() = default;

void VtdlSessionSequentialOperation::set_conflict(const VtdlSessionSequentialOperation& other)
{
    // Copies the values, so they stay readable after the other operation is deleted.
    conflict_created_ = other.created();
    conflict_name_ = other.name();
    conflict_description_ = other.description();
}

QString VtdlSessionSequentialOperation::log_name() const
{
    // Name "open" with sequence 3 gives "open (3)".
    return QStringLiteral("%1 (%2)").arg(name_).arg(sequence_);
}

void VtdlSessionSequentialOperation::wait_for_finished()
{
    qDebug("vtdl::sess_seqop::wait_for_finished ...");
    const auto deadline = std::chrono::steady_clock::now() + kFinishLimit;
    std::unique_lock<std::mutex> guard(waits_->lock);
    // The deadline is fixed, so repeated wakes do not prolong the wait. Its result is dropped:
    // callers cannot tell a timeout from a finish.
    waits_->changed.wait_until(guard, deadline, [this] { return is_finished(); });
    qDebug("vtdl::sess_seqop::wait_for_finished done.");
}

void VtdlSessionSequentialOperation::wait_for_released()
{
    qDebug("vtdl::sess_seqop::wait_for_released ...");
    const auto deadline = std::chrono::steady_clock::now() + kFinishLimit;
    std::unique_lock<std::mutex> guard(waits_->lock);
    waits_->changed.wait_until(guard, deadline, [this] { return !in_worker_.load(); });
    qDebug("vtdl::sess_seqop::wait_for_released done.");
}

void VtdlSessionSequentialOperation::wake_waiters() const
{
    waits_->wake();
}

bool VtdlSessionSequentialOperation::is_abandoned() const
{
    // queue_stopped_ is null until attach_queue, and an operation without a queue does not count
    // as stopped.
    return waits_->owner_gone.load() || (queue_stopped_ && queue_stopped_->load());
}

bool VtdlSessionSequentialOperation::is_in_use() const
{
    // The worker's mark first: an operation can be marked finished by its
    // owner while exec is still returning.
    if (in_worker_.load())
        return true;
    // An operation that was never registered is not in use, finished or not.
    return !is_finished() && queue_stopped_ && !queue_stopped_->load();
}

void VtdlSessionSequentialOperation::attach_queue(std::shared_ptr<const std::atomic<bool>> queue_stopped)
{
    // A plain pointer without a lock, so it has to be set before another thread can read it.
    queue_stopped_ = std::move(queue_stopped);
}

bool VtdlSessionSequentialOperation::default_can_register_with(const VtdlSessionSequentialOperation* other)
{
    return other == nullptr || other->name() == QLatin1String("touch");
}

void VtdlSessionSequentialOperation::set_in_worker(bool in_worker)
{
    if (in_worker) {
        worker_thread_.store(QThread::currentThread());
        in_worker_.store(true);
        return;
    }
    // The owner's destructor may go on as soon as the flag is down: only
    // the local copy of the wait state is used after that.
    std::shared_ptr<WaitState> waits = waits_;
    {
        // Lowered under the lock, so a waiter either sees the new flag or is already asleep when
        // the notify comes.
        std::lock_guard<std::mutex> guard(waits->lock);
        worker_thread_.store(nullptr);
        in_worker_.store(false);
    }
    waits->changed.notify_all();
}

void VtdlSessionSequentialOperation::detach_from_worker()
{
    waits_->owner_gone.store(true);
    waits_->wake();
    // On the worker itself the wait would never end, because this very thread has to lower
    // in_worker_.
    if (worker_thread_.load() == QThread::currentThread())
        return;
    std::unique_lock<std::mutex> guard(waits_->lock);
    waits_->changed.wait(guard, [this] { return !in_worker_.load(); });
}

bool VtdlSessionSequentialOperation::perform(const char* log_prefix, const QString& title,
                                             const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const fs::VtfsFileSystemException& e) {
        qDebug("%s::exec aborted [fs_exception, (disconnected=%d)].", log_prefix, e.disconnected() ? 1 : 0);
        emit fileSystemExceptionThrown(title, e.message(), e.disconnected());
    } catch (const std::exception& e) {
        qInfo("%s::exec aborted [std_exception, %s].", log_prefix,
              fs::VtfsLogMask::mask_utf8(e.what()).c_str());
    } catch (...) {
        qInfo("%s::exec aborted [thrown].", log_prefix);
    }
    return false;
}

void VtdlSessionSequentialOperation::run_exec(const char* log_prefix, const QString& title,
                                              std::atomic<bool>& finished, const std::function<void()>& work,
                                              const std::function<void()>& after)
{
    qDebug("%s::exec ...", log_prefix);
    const bool performed = perform(log_prefix, title, [&] {
        work();
        qDebug("%s::exec performed.", log_prefix);
    });
    if (!performed) {
        finished.store(true);
        qDebug("%s::exec skipped [not_performed].", log_prefix);
        return;
    }
    // Runs only after successful work and before finished goes up, so is_finished stays false
    // meanwhile unless a confirmation raises the flag earlier.
    after();
    finished.store(true);
    qDebug("%s::exec done.", log_prefix);
}

bool VtdlSessionSequentialOperation::wait_until(const std::function<bool()>& done, int) const
{
    return wait_until(done);
}

bool VtdlSessionSequentialOperation::wait_until(const std::function<bool()>& done) const
{
    std::unique_lock<std::mutex> guard(waits_->lock);
    // done runs with the lock held, so it must not call wake_waiters, which takes the same lock.
    waits_->changed.wait(guard, [&] { return done() || is_abandoned(); });
    // Asked once more, so an answer that arrives together with the queue's stop still counts as
    // true.
    return done();
}
