/*
 * Logs how a scope begins and ends, with the destructor writing the last line unless skipped() or
 * end() already did.
 */
#include "window/VtdlScopedLog.h"

#include <QtGlobal>
#include <exception>

// Counting exceptions already in flight keeps a step begun during unwinding from being logged as
// aborted.
VtdlScopedLog::VtdlScopedLog(const char* name) : name_(name), exceptions_(std::uncaught_exceptions())
{
    qDebug("%s ...", name_);
}

VtdlScopedLog::~VtdlScopedLog()
{
    if (ended_)
        return;
    // Left by an exception: the step did not get done.
    if (std::uncaught_exceptions() > exceptions_)
        qDebug("%s aborted [exception].", name_);
    else
        qDebug("%s done.", name_);
}

void VtdlScopedLog::skipped(const char* reason)
{
    ended_ = true;
    qDebug("%s skipped [%s].", name_, reason);
}

void VtdlScopedLog::end(const char* tail)
{
    ended_ = true;
    qDebug("%s %s", name_, tail);
}
