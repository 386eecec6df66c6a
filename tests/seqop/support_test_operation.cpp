/*
 * Counts a run, calls the test's function and then sets `finished`, which a throwing function
 * leaves false.
 */
#include "support_test_operation.h"

TestOperation::TestOperation(const QString& name, std::function<void(TestOperation&)> work, bool background,
                             QObject* parent)
    : VtdlSessionSequentialOperation(name, parent), work_(std::move(work)), background_(background)
{
}

TestOperation::~TestOperation()
{
    // Detaching comes first, while work_ and the other members still exist for a running exec().
    detach_from_worker();
    if (destroyed_flag)
        destroyed_flag->store(true);
}

void TestOperation::exec()
{
    ++runs;
    if (work_)
        work_(*this);
    finished.store(true);
}
