// Holds a proxy operation of the facade until it is released. Leaving the
// scope by an exception releases it quietly, so that the exception on its
// way out is the one reported; leaving it otherwise releases it normally.
#pragma once

#include <QtGlobal>
#include <exception>

namespace fs {

template <typename Operation>
class VtfsZrpOperationGuard {
public:
    VtfsZrpOperationGuard() = default;
    VtfsZrpOperationGuard(const VtfsZrpOperationGuard&) = delete;
    VtfsZrpOperationGuard& operator=(const VtfsZrpOperationGuard&) = delete;

    ~VtfsZrpOperationGuard() noexcept(false)
    {
        if (!operation_)
            return;
        if (std::uncaught_exceptions() > exceptions_at_start_)
            release_quietly();
        else
            release();
    }

    // Takes an operation; a held one must have been released before.
    void reset(Operation* operation) { operation_ = operation; }
    Operation* get() const { return operation_; }
    Operation* operator->() const { return operation_; }

    // Releases now; a failure of the release is thrown.
    void release()
    {
        Operation* releasing = operation_;
        operation_ = nullptr;
        releasing->release(false);
    }

    void release_quietly()
    {
        if (!operation_)
            return;
        Operation* releasing = operation_;
        operation_ = nullptr;
        try {
            releasing->release(true);
        } catch (...) {
            qDebug("vtfs::fs::zrp_fs::release_quietly skipped [exception].");
        }
    }

private:
    Operation* operation_ = nullptr;
    int exceptions_at_start_ = std::uncaught_exceptions();
};

}  // namespace fs
