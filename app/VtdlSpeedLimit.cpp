/*
 * Turns a speed limit's text into its normalised form and number, and duplicates such limits.
 */
#include "app/VtdlSpeedLimit.h"

#include "fs/base/VtfsUtility.h"

namespace vtdl {

// `value` must stay declared before `text`: its initialiser runs first and so cannot overwrite the
// parsed number.
VtdlSpeedLimit::VtdlSpeedLimit(const QString& text_, QObject* parent)
    : QObject(parent), text(VtfsUtility::normalizeSpeedLimitText(text_, value))
{
}

VtdlSpeedLimit* VtdlSpeedLimit::copy(QObject* parent) const
{
    auto* limit = new VtdlSpeedLimit(text, parent);
    limit->value = value;
    return limit;
}

}  // namespace vtdl
