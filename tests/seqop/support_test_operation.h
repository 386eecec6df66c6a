// A session operation whose work is a function given by the test.
#pragma once

#include "seqop/VtdlSessionSequentialOperation.h"

#include <atomic>
#include <functional>

// Lets a test script an operation: exec() calls the given function, and the atomics can be read
// from the test thread while the worker runs it. cancel() does nothing, so long work has to poll
// is_abandoned() or a flag of the test.
class TestOperation : public VtdlSessionSequentialOperation {
    Q_OBJECT
public:
    TestOperation(const QString& name, std::function<void(TestOperation&)> work = {}, bool background = true,
                  QObject* parent = nullptr);
    ~TestOperation() override;

    void exec() override;
    bool is_finished() const override { return finished.load(); }
    bool is_background() const override { return background_; }
    void cancel() override {}
    bool can_register_with(const VtdlSessionSequentialOperation* other) const override
    {
        return default_can_register_with(other);
    }
    bool can_perform_with(const VtdlSessionSequentialOperation*) const override { return false; }
    QString description() const override { return QStringLiteral("Test ") + name(); }

    std::atomic<bool> finished{false};
    std::atomic<int> runs{0};
    // Not owned; it must outlive the operation, whose destructor writes to it.
    std::atomic<bool>* destroyed_flag = nullptr;

private:
    std::function<void(TestOperation&)> work_;
    bool background_;
};
