// Base of every session operation: a piece of work that talks to the server
// and runs on the worker thread of a VtdlSessionSequentialOperationQueue.
// Results leave an operation only as Qt signals (queued to the user interface).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

class VtdlSessionSequentialOperation : public QObject {
    Q_OBJECT

public:
    VtdlSessionSequentialOperation(const QString& name, QObject* parent);
    ~VtdlSessionSequentialOperation() override;

    // Runs on the queue's worker thread.
    virtual void exec() = 0;
    // The work is done, including its signals.
    virtual bool is_finished() const = 0;
    // True: the worker runs it; false: it runs elsewhere and only holds the queue.
    virtual bool is_background() const = 0;
    virtual void cancel() = 0;
    // May this operation join a queue that holds `other` (null: none)?
    virtual bool can_register_with(const VtdlSessionSequentialOperation* other) const = 0;
    // May this operation run in the foreground while `other` is queued?
    virtual bool can_perform_with(const VtdlSessionSequentialOperation* other) const = 0;
    virtual QString description() const = 0;

    const QString& name() const { return name_; }
    std::uint16_t sequence() const { return sequence_; }
    void set_sequence(std::uint16_t sequence) { sequence_ = sequence; }
    const QDateTime& created() const { return created_; }
    // Copies the blocking operation's creation time, name and description.
    void set_conflict(const VtdlSessionSequentialOperation& other);
    const QDateTime& conflict_created() const { return conflict_created_; }
    const QString& conflict_name() const { return conflict_name_; }
    const QString& conflict_description() const { return conflict_description_; }

    // "name (sequence)", as the log lines show an operation.
    QString log_name() const;

    // Waits until is_finished answers true, at most 500 ms; never fails.
    // Woken by wake_waiters, so whoever marks the operation finished calls it.
    void wait_for_finished();
    // Waits at most 500 ms until the worker has let go of the operation, so
    // that its queue takes the next one; never fails.
    void wait_for_released();

    // Thread-safe. Wakes every wait of this operation (wait_for_finished,
    // wait_until, wait_for_released, detach_from_worker) so that it looks
    // at its condition again. Whoever changes what a wait waits for (an
    // answer, the finished flag, the queue's stop, the owner's end) calls
    // it after the change; the waits do not poll.
    void wake_waiters() const;

    // True once nobody will answer a wait of this operation any more: its
    // queue was stopped or its owner (the parent) is being destroyed. Waits
    // for the user interface end on it, so that a stopped queue can be joined.
    bool is_abandoned() const;
    // True while a worker may still call into the facade for it: registered
    // with a queue that has not stopped, or running on its worker, and not
    // finished. Its owner keeps the facade alive until this turns false.
    bool is_in_use() const;

    // Set by the queue: registration hands over its stop flag; the worker
    // marks the time during which it uses the operation.
    void attach_queue(std::shared_ptr<const std::atomic<bool>> queue_stopped);
    void set_in_worker(bool in_worker);

signals:
    void fileSystemExceptionThrown(QString title, QString message, bool disconnected);

protected:
    // The rules shared by every operation of this system.
    static bool default_can_register_with(const VtdlSessionSequentialOperation* other);

    // Runs one facade call of exec. A VtfsFileSystemException becomes
    // fileSystemExceptionThrown(title, its text, its flag); other exceptions
    // are logged at info level. `log_prefix` is the operation's namespace
    // ("vtdl::seqop::openop"). True when `work` returned normally.
    bool perform(const char* log_prefix, const QString& title, const std::function<void()>& work);

    // The exec of every session operation: logs "<prefix>::exec ...", runs
    // `work` through perform ("performed." after it), then `after` (the
    // operation's signal and its wait), marks `finished` and logs "done.".
    // When `work` failed it only marks `finished` ("skipped [not_performed].").
    void run_exec(const char* log_prefix, const QString& title, std::atomic<bool>& finished,
                  const std::function<void()>& work, const std::function<void()>& after);

    // Waits until `done` answers true or the operation is abandoned; false
    // when it was abandoned. `done` is looked at whenever wake_waiters is
    // called (the step is no longer used: nothing polls).
    bool wait_until(const std::function<bool()>& done, int step_ms) const;
    bool wait_until(const std::function<bool()>& done) const;

    // For the destructors of the concrete operations: marks the operation
    // abandoned (which ends its waits for the user interface at once) and
    // waits, without spinning, until the worker has stopped using it, so
    // that an owner deleting it while it runs does not pull it away under
    // exec. An owner that must not block deletes the operation only after
    // its queue has reported the worker's end (see the queue's stop).
    void detach_from_worker();

private:
    std::uint16_t sequence_ = 0;
    QString name_;
    QDateTime created_;
    QDateTime conflict_created_;
    QString conflict_name_;
    QString conflict_description_;

    // Shared with the owner's destroyed() hook, which may run on its own.
    struct WaitState {
        std::atomic<bool> owner_gone{false};
        std::mutex lock;
        std::condition_variable changed;
        void wake();
    };
    std::shared_ptr<WaitState> waits_;
    std::shared_ptr<const std::atomic<bool>> queue_stopped_;
    std::atomic<bool> in_worker_{false};
    std::atomic<QThread*> worker_thread_{nullptr};
};
