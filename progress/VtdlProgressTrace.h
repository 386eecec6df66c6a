// Trace output of the progress layer. Progress arrives thousands of times per
// second, so a trace line is only formatted when debug output is switched on.
#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

inline bool vtdlProgressTraceOn()
{
    const QLoggingCategory* category = QLoggingCategory::defaultCategory();
    return category && category->isDebugEnabled();
}

#define VTDL_TRACE(...)              \
    do {                             \
        if (vtdlProgressTraceOn())   \
            qDebug(__VA_ARGS__);     \
    } while (false)
