// A speed limit: its normalised text and bytes per second (0 = unlimited).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace vtdl {

class VtdlSpeedLimit : public QObject {
    Q_OBJECT
public:
    // Never fails: a text that is no positive speed becomes "Unlimited" (0).
    explicit VtdlSpeedLimit(const QString& text, QObject* parent = nullptr);

    VtdlSpeedLimit* copy(QObject* parent) const;

    qint64 value = 0;
    QString text;
};

}  // namespace vtdl
