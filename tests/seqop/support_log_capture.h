// Collects the Qt log lines of a test (thread-safe) and turns debug on.
#pragma once

#include <QString>
#include <QStringList>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
    bool any_contains(const QString& fragment) const;
};
