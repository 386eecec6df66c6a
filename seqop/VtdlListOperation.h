// Reads the working directory (which holds exactly the items of the download)
// on the session queue's worker and hands the entries to the controller. The
// worker then waits until the controller has taken every entry (onConfirmed),
// so that the collection is never read and destroyed at the same time.
#pragma once

#include "seqop/VtdlListedFiles.h"
#include "seqop/VtdlSessionSequentialOperation.h"

#include <atomic>

namespace fs {
class VtfsZrpFileSystem;
}

class VtdlListOperation : public VtdlSessionSequentialOperation {
    Q_OBJECT

public:
    VtdlListOperation(fs::VtfsZrpFileSystem* file_system, QObject* parent);
    ~VtdlListOperation() override;

    void exec() override;
    bool is_finished() const override { return finished_.load(); }
    bool is_background() const override { return true; }
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return QStringLiteral("List"); }

    // Written before listPerformed, read by the controller until onConfirmed.
    VtdlListedFiles& listed_files() { return listed_files_; }

signals:
    void listPerformed(VtdlListOperation* operation);

public slots:
    void onConfirmed();

private:
    void list();

    std::atomic<bool> finished_{false};
    std::atomic<bool> confirmed_{false};
    fs::VtfsZrpFileSystem* file_system_;
    VtdlListedFiles listed_files_;
};
