// One call handed from a helper thread to the thread of a QObject: queued,
// at most once, and dropped when the object has been destroyed before.
// Posting is safe from any thread at any time, also while the object is
// being destroyed (its destroyed() hook and the posting share a lock).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace fs {

class VtfsZrpQueuedReply {
public:
    // On `context`'s thread (so that the hook is in place before any post).
    static std::shared_ptr<VtfsZrpQueuedReply> make(QObject* context);

    // Queues `call` to the context's thread unless the context is gone or
    // a call was posted already. False when dropped.
    bool post(std::function<void()> call);

private:
    std::mutex lock_;
    QObject* context_ = nullptr;
    bool posted_ = false;
};

}  // namespace fs
