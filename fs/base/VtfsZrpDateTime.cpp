/*
 * Converts a C broken-down time into six unsigned fields, and those fields into a Qt UTC time.
 * Nothing is checked when the fields are stored; they are tested only on the way to QDateTime.
 */
#include "fs/base/VtfsZrpDateTime.h"

namespace fs {

VtfsZrpDateTime::VtfsZrpDateTime(std::uint32_t year_, std::uint32_t month_, std::uint32_t day_,
                                 std::uint32_t hour_, std::uint32_t minute_, std::uint32_t second_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_)
{
}

VtfsZrpDateTime VtfsZrpDateTime::fromBrokenDownTime(const std::tm& time)
{
    // tm_year 124 with tm_mon 0 becomes year 2024, month 1.
    return VtfsZrpDateTime(static_cast<std::uint32_t>(time.tm_year + 1900), static_cast<std::uint32_t>(time.tm_mon + 1),
                           static_cast<std::uint32_t>(time.tm_mday), static_cast<std::uint32_t>(time.tm_hour),
                           static_cast<std::uint32_t>(time.tm_min), static_cast<std::uint32_t>(time.tm_sec));
}

QDateTime VtfsZrpDateTime::toUtcDateTime() const
{
    // Field values beyond int range cannot name a date; QDate rejects them.
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    const QTime time(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second), 0);
    // A default-constructed record has month 0 and day 0, so it leaves here as a null QDateTime.
    // Second 60, which std::tm allows for a leap second, is refused by QTime as well.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

bool VtfsZrpDateTime::operator==(const VtfsZrpDateTime& other) const
{
    return year == other.year && month == other.month && day == other.day && hour == other.hour
        && minute == other.minute && second == other.second;
}

}  // namespace fs
