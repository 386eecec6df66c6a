// The window's two operation queues, the download's and the session's, with
// the gates operations enter them by. The operations are made as children of
// this object, so that the ones that may still call a facade are found here;
// open operations that have left their queue are parked here until the
// facade they served is released (the proxy client keeps calling them as its
// connection handler until then).
#pragma once

#include "window/VtdlQueueGate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <utility>

class VtdlOpenOperation;
class VtdlSessionSequentialOperation;
class VtdlSessionSequentialOperationQueue;

class VtdlOperationQueues : public QObject {
    Q_OBJECT

public:
    using Users = QList<QPointer<VtdlSessionSequentialOperation>>;

    explicit VtdlOperationQueues(QObject* parent);
    ~VtdlOperationQueues() override;

    void start();
    // The queues stop taking operations; finished() follows for each once
    // it has ended.
    void stop();
    bool has_finished() const;
    // The queues go at once, for an end that cannot wait.
    void destroy();

    void submit_download(VtdlSessionSequentialOperation* op, const char* step, VtdlQueueGate::Result result = {});
    void submit_session(VtdlSessionSequentialOperation* op, const char* step, VtdlQueueGate::Result result = {});
    // The connection the waiting operations were made on has gone.
    void drop_pending();

    // The operations that may still call the facade being given up.
    Users facade_users() const;
    QList<QPointer<QObject>> take_parked() { return std::exchange(parked_, {}); }
    QList<VtdlOpenOperation*> open_operations() const;
    bool open_in_use() const;

signals:
    void finished();
    // An open operation has left its queue and waits here.
    void parked();

private:
    std::unique_ptr<VtdlSessionSequentialOperationQueue> download_queue_;
    std::unique_ptr<VtdlSessionSequentialOperationQueue> session_queue_;
    VtdlQueueGate* download_gate_;
    VtdlQueueGate* session_gate_;
    QList<QPointer<QObject>> parked_;
};
