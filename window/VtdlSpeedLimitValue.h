// A download speed limit as the window holds it: bytes per second (0 is
// unlimited) and the text the user sees, always normalised together, so the
// two never disagree. Texts compare exactly: "1M" and "1024K" are different
// choices of the same speed.
#pragma once

#include <QString>

class VtdlSpeedLimitValue {
public:
    // No limit has been chosen yet (empty text, unlimited).
    VtdlSpeedLimitValue() = default;
    // Never fails: a text that is no positive speed is "Unlimited" (0).
    static VtdlSpeedLimitValue parse(const QString& text);

    bool is_chosen() const { return !text_.isEmpty(); }
    qint64 bytes_per_second() const { return bytes_per_second_; }
    const QString& text() const { return text_; }

    bool operator==(const VtdlSpeedLimitValue& other) const = default;

private:
    VtdlSpeedLimitValue(qint64 bytes_per_second, QString text);

    qint64 bytes_per_second_ = 0;
    QString text_;
};
