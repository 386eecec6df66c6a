/*
 * Builds a limit's number and its displayed text from one normalisation call; the private
 * constructor prevents pairing a number with an unrelated text.
 */
#include "window/VtdlSpeedLimitValue.h"

#include "fs/base/VtfsUtility.h"

#include <utility>

VtdlSpeedLimitValue::VtdlSpeedLimitValue(qint64 bytes_per_second, QString text)
    : bytes_per_second_(bytes_per_second), text_(std::move(text))
{
}

VtdlSpeedLimitValue VtdlSpeedLimitValue::parse(const QString& text)
{
    qint64 value = 0;
    QString normalised = VtfsUtility::normalizeSpeedLimitText(text, value);
    return VtdlSpeedLimitValue(value, std::move(normalised));
}
