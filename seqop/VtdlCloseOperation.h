// Closes the proxy client's terminal at the end of a download.
#pragma once

#include "seqop/VtdlSessionSequentialOperation.h"

#include <atomic>

namespace fs {
class VtfsZrpFileSystem;
}

class VtdlCloseOperation : public VtdlSessionSequentialOperation {
    Q_OBJECT

public:
    VtdlCloseOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent);
    ~VtdlCloseOperation() override;

    void exec() override;
    bool is_finished() const override { return finished_.load(); }
    bool is_background() const override { return true; }
    // Does nothing, so a close that has been queued or started is not called off through it.
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return QStringLiteral("Close"); }

signals:
    void closePerformed(VtdlCloseOperation* operation);

private:
    // Handed to run_exec by exec and read by is_finished; atomic so that the two may happen on
    // different threads.
    std::atomic<bool> finished_{false};
    // Borrowed, not owned: it has to be non-null and alive whenever exec runs.
    fs::VtfsZrpFileSystem* file_system_;
};
