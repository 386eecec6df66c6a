// A worker thread that runs session operations strictly one after another.
// It refuses an operation while another one is registered, so that two
// operations never talk to the proxy at the same time through one queue.
//
//   VtdlSessionSequentialOperationQueue queue;          // the worker starts here
//   if (!queue.registerOperation(operation)) { ... }    // refused: see its conflict fields
//   queue.stop(); queue.join();                          // blocking
//   queue.stop(this, [this] { ... });                    // or told, queued to this object's thread
#pragma once

#include <QThread>
#include <atomic>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class VtdlSessionSequentialOperation;

class VtdlSessionSequentialOperationQueue : public QThread {
    Q_OBJECT

public:
    explicit VtdlSessionSequentialOperationQueue(QObject* parent = nullptr);
    // Stops and joins a worker that is still running, so that a queue
    // destroyed with its owner never leaves a thread behind.
    ~VtdlSessionSequentialOperationQueue() override;

    // The worker ends at once when idle (it waits for the stop, not for a
    // time step); a running operation is not interrupted, queued ones are
    // not run. Operations waiting for the user interface see the stop
    // through is_abandoned() and are woken.
    void stop();
    // Asks the worker to stop, as stop(), without waiting: `on_ended` is
    // called once, on `context`'s thread (a queued call), after the worker's
    // run has returned, also when it had already returned. Not called when
    // `context` is destroyed first. The queue may be deleted in `on_ended`
    // (its destructor then waits only for the thread's last instructions).
    // Any thread.
    void stop(QObject* context, std::function<void()> on_ended);
    // Blocks until the worker's run has returned (woken by its end).
    void join();
    bool is_stopped() const { return stopped_->load(); }
    bool has_finished() const { return finished_.load(); }

signals:
    // Emitted on the worker thread as its run returns.
    void workerEnded();

public slots:
    bool registerOperation(VtdlSessionSequentialOperation* operation);
    bool canPerformOperationAsForeground(VtdlSessionSequentialOperation* operation);
    bool unregisterForegroundOperation(VtdlSessionSequentialOperation* operation);

protected:
    void run() override;

private:
    bool reg_op(VtdlSessionSequentialOperation* operation);
    bool can_perf_op_fg(VtdlSessionSequentialOperation* operation);
    bool unreg_fg_op(VtdlSessionSequentialOperation* operation);
    VtdlSessionSequentialOperation* fetch_op();
    void pop_op(VtdlSessionSequentialOperation* operation);
    void notify_locked();

    // Shared with the registered operations (see is_abandoned).
    std::shared_ptr<std::atomic<bool>> stopped_;
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<VtdlSessionSequentialOperation*> operations_;
    std::uint32_t next_sequence_ = 0;
    std::uint64_t generation_ = 0;  // counts changes signalled on wake_
};
