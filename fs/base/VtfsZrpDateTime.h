// Date-time value of the layer, as it travels with confirmation requests.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <ctime>

namespace fs {

class VtfsZrpDateTime {
public:
    VtfsZrpDateTime() = default;
    VtfsZrpDateTime(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                    std::uint32_t minute, std::uint32_t second);
    VtfsZrpDateTime(const VtfsZrpDateTime&) = default;
    VtfsZrpDateTime& operator=(const VtfsZrpDateTime&) = default;
    virtual ~VtfsZrpDateTime() = default;

    // From a broken-down calendar time: years counted from 1900, months from 0.
    static VtfsZrpDateTime fromBrokenDownTime(const std::tm& time);

    // The same date and time in UTC with milliseconds 0; invalid when the
    // fields do not name a real date and time.
    QDateTime toUtcDateTime() const;

    bool operator==(const VtfsZrpDateTime& other) const;

    std::uint32_t year = 0;  // four digits
    std::uint32_t month = 0;  // 1 to 12
    std::uint32_t day = 0;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
};

}  // namespace fs
