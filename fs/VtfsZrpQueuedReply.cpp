/*
 * Hands one call to the context's thread, with lock_ guarding both the context pointer and the
 * posted flag.
 */
#include "fs/VtfsZrpQueuedReply.h"

#include <QMetaObject>

namespace fs {

std::shared_ptr<VtfsZrpQueuedReply> VtfsZrpQueuedReply::make(QObject* context)
{
    auto reply = std::make_shared<VtfsZrpQueuedReply>();
    reply->context_ = context;
    if (context) {
        // Held weakly, so the connection does not keep the reply alive.
        std::weak_ptr<VtfsZrpQueuedReply> weak = reply;
        // Direct: destroyed() runs before Qt drops the object's posted events.
        QObject::connect(context, &QObject::destroyed, context, [weak] {
            if (auto alive = weak.lock()) {
                std::lock_guard<std::mutex> guard(alive->lock_);
                alive->context_ = nullptr;
            }
        }, Qt::DirectConnection);
    }
    return reply;
}

bool VtfsZrpQueuedReply::post(std::function<void()> call)
{
    // Held until the call is queued, so the destroyed() hook cannot clear context_ between check
    // and use.
    std::lock_guard<std::mutex> guard(lock_);
    if (!context_ || posted_)
        return false;
    posted_ = true;
    return QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace fs
