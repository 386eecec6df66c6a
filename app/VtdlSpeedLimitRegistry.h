// The ordered list of speed limit presets.
#pragma once

#include "app/VtdlSpeedLimit.h"

#include <QList>
#include <QObject>
#include <QString>

namespace vtdl {

class VtdlSpeedLimitRegistry : public QObject {
    Q_OBJECT
public:
    explicit VtdlSpeedLimitRegistry(QObject* parent = nullptr);

    // Appends an entry made from `text` (normalised, never refused).
    void add(const QString& text);

    // True if an entry's text equals `text` (case-sensitive).
    bool find(const QString& text) const;

    // New copies of all entries, children of `parent`. Sorted: by falling
    // value, "Unlimited" (0) first as it is larger than every limit.
    QList<VtdlSpeedLimit*> query(bool sort, QObject* parent) const;

    // The text of the first entry of the sorted query; empty for no entries.
    QString first_text() const;

    VtdlSpeedLimitRegistry* copy(QObject* parent) const;

    const QList<VtdlSpeedLimit*>& entries() const { return entries_; }

private:
    QList<VtdlSpeedLimit*> entries_;
};

}  // namespace vtdl
