// Changes the speed limit of the running session (bytes per second, 0 =
// unlimited) on the session queue, beside a running download.
#pragma once

#include "seqop/VtdlSessionSequentialOperation.h"

#include <atomic>

namespace fs {
class VtfsZrpFileSystem;
}

class VtdlModifySpeedLimitOpeartion : public VtdlSessionSequentialOperation {
    Q_OBJECT

public:
    VtdlModifySpeedLimitOpeartion(fs::VtfsZrpFileSystem* file_system, qint64 limit, const QString& limit_text,
                                  QObject* parent);
    // Blocks until the worker has let go of the operation, except when called on the worker thread
    // itself.
    ~VtdlModifySpeedLimitOpeartion() override;

    qint64 limit() const { return limit_; }
    const QString& limit_text() const { return limit_text_; }

    void exec() override;
    bool is_finished() const override { return finished_.load(); }
    bool is_background() const override { return true; }
    // Does nothing: a change already handed to the facade runs to its end.
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        // Accepts an empty queue or a blocking operation named "touch", and refuses every other
        // name.
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return tr("Change Speed Limit"); }

signals:
    // Emitted on the worker before finished_ goes up, so a directly connected receiver still sees
    // is_finished answer false.
    void modifySpeedLimitPerformed(VtdlModifySpeedLimitOpeartion* operation);

private:
    // Atomic because the worker sets it while other threads may ask is_finished.
    std::atomic<bool> finished_{false};
    fs::VtfsZrpFileSystem* file_system_;
    qint64 limit_;
    QString limit_text_;
};
