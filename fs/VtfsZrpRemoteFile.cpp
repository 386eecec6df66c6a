#include "fs/VtfsZrpRemoteFile.h"

#include "fs/VtfsLogMask.h"
#include "fs/base/VtfsUtility.h"

#include <QDate>
#include <QTime>
#include <chrono>
#include <ctime>
#include <unordered_map>

namespace fs {
namespace {

constexpr QChar kSpace = QLatin1Char(' ');

// Splits at `separator`, keeping empty parts, into at most `N + 1` parts so
// that a text with too many parts is still recognised as such.
template <int N>
int splitParts(QStringView text, QChar separator, QStringView (&parts)[N + 1])
{
    int count = 0;
    qsizetype start = 0;
    while (count < N + 1) {
        const qsizetype found = text.indexOf(separator, start);
        if (found < 0) {
            parts[count++] = text.mid(start);
            return count;
        }
        parts[count++] = text.mid(start, found - start);
        start = found + 1;
    }
    return count;  // N + 1: more parts than wanted
}

// Exactly N integers separated by `separator`.
template <int N>
bool readIntegers(QStringView text, QChar separator, int (&values)[N])
{
    QStringView parts[N + 1];
    if (splitParts<N>(text, separator, parts) != N)
        return false;
    for (int i = 0; i < N; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// Offset from UTC of the local zone at a local wall-clock minute, from the
// C library's zone data; false in a gap that the zone skips. A minute that
// the zone lives twice (the autumn change) takes the larger offset, the
// earlier instant, as Qt does.
bool localOffsetAt(int year, int month, int day, int hour, int minute, int& offset)
{
    std::tm wall{};
    wall.tm_year = year - 1900;
    wall.tm_mon = month - 1;
    wall.tm_mday = day;
    wall.tm_hour = hour;
    wall.tm_min = minute;
    const std::time_t as_utc = timegm(&wall);
    auto offsetAt = [](std::time_t instant, long& value) {
        std::tm local{};
        if (!localtime_r(&instant, &local))
            return false;
        value = local.tm_gmtoff;
        return true;
    };
    auto showsWall = [&](long candidate) {
        const std::time_t instant = as_utc - candidate;
        std::tm local{};
        return localtime_r(&instant, &local) && local.tm_hour == hour && local.tm_min == minute &&
               local.tm_mday == day;
    };
    // The offsets in force around that time: zones change at most once in
    // half a day.
    long candidates[3] = {0, 0, 0};
    constexpr long kHalfDay = 12 * 3600;
    if (!offsetAt(as_utc, candidates[0]) || !offsetAt(as_utc - kHalfDay, candidates[1]) ||
        !offsetAt(as_utc + kHalfDay, candidates[2]))
        return false;
    bool found = false;
    long best = 0;
    for (long candidate : candidates) {
        if (showsWall(candidate) && (!found || candidate > best)) {
            best = candidate;
            found = true;
        }
    }
    offset = int(best);
    return found;
}

// The local date and time as an instant. Qt's own local-time conversion
// costs microseconds, far more than the rest of a line, so the offset from
// UTC is worked out from the zone data once per local minute (zones change
// their offset only on minute boundaries) and kept. The cache is dropped
// after a few seconds, so that a change of the system's zone reaches the next
// listing.
QDateTime localDateTime(const int (&date)[3], int hour, int minute, int second)
{
    const QDate day(date[0], date[1], date[2]);
    const QTime time(hour, minute, second);
    if (!day.isValid() || !time.isValid())
        return QDateTime(day, time, Qt::LocalTime);
    const std::int64_t key = ((std::int64_t(date[0]) * 13 + date[1]) * 32 + date[2]) * 1440 + hour * 60 + minute;
    thread_local std::unordered_map<std::int64_t, int> offsets;
    thread_local std::chrono::steady_clock::time_point filled;
    const auto now = std::chrono::steady_clock::now();
    if (now - filled > std::chrono::seconds(5) || offsets.size() > 65536) {
        offsets.clear();
        filled = now;
    }
    auto found = offsets.find(key);
    if (found == offsets.end()) {
        int offset = 0;
        if (!localOffsetAt(date[0], date[1], date[2], hour, minute, offset))
            return QDateTime(day, time, Qt::LocalTime);  // in a gap of the zone: Qt's rule decides
        found = offsets.emplace(key, offset).first;
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, found->second);
}

// Removes tabs without copying the line when it has none.
QStringView withoutTabs(QStringView line, QString& storage)
{
    if (!line.contains(QLatin1Char('\t')))
        return line;
    storage = line.toString();
    storage.replace(QLatin1Char('\t'), kSpace);
    return storage;
}

QStringView trimLeadingSpaces(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] == kSpace)
        ++begin;
    return text.mid(begin);
}

// A zone offset as ls prints it: a sign and four digits, "+0930".
bool readOffset(QStringView zone, int& seconds)
{
    if (zone.size() != 5 || (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-')))
        return false;
    int digits[4];
    for (int i = 0; i < 4; ++i) {
        const char16_t c = zone[i + 1].unicode();
        if (c < u'0' || c > u'9')
            return false;
        digits[i] = c - u'0';
    }
    const int hours = digits[0] * 10 + digits[1];
    const int minutes = digits[2] * 10 + digits[3];
    if (hours > 18 || minutes > 59)
        return false;
    seconds = (hours * 3600 + minutes * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
    return true;
}

// Bytes of the text in UTF-8, the unit in which ls gives a link's size.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

QStringView trimSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == kSpace)
        ++begin;
    while (end > begin && text[end - 1] == kSpace)
        --end;
    return text.mid(begin, end - begin);
}

void logDir(const char* label, const QString& value)
{
    VtfsLogMask::debug(QLatin1String(label) + value);
}

}  // namespace

bool VtfsZrpRemoteFile::is_head(const std::u16string& line, bool dir)
{
    if (!dir)
        return line.size() >= 5 && line.compare(0, 5, u"total") == 0;
    if (line.empty())
        return false;
    const QChar first(line.front());
    if (VtfsLogMask::debug_enabled())
        VtfsLogMask::debug(QStringLiteral("vtfs::fs::zrp_remote_file::is_head line : %1, first : '%2'")
                               .arg(QString::fromStdU16String(line), QString(first)));
    return first == kSpace;
}

QStringView VtfsZrpRemoteFile::next_token(QStringView& remaining)
{
    if (remaining.isEmpty())
        return {};
    const qsizetype first_space = remaining.indexOf(kSpace);
    qsizetype last_space = first_space;
    if (first_space >= 0) {
        while (last_space + 1 < remaining.size() && remaining[last_space + 1] == kSpace)
            ++last_space;
    }
    if (first_space < 0 || last_space == 0) {
        const QStringView token = remaining;
        remaining = {};
        return token;
    }
    const QStringView token = remaining.left(last_space);
    remaining = remaining.mid(last_space + 1);
    return token;
}

void VtfsZrpRemoteFile::parse(const std::u16string& line, bool dir, bool hidden, bool junction_as_link,
                              const QString& needle, std::int32_t& owner_state)
{
    const QStringView view(line.data(), qsizetype(line.size()));
    raw_line_ = view.toString();
    from_dir_ = dir;
    if (dir) {
        // A line that stops before the name leaves the later fields, the
        // hidden mark among them, at their defaults.
        if (!parse_dir(view, junction_as_link, needle, owner_state))
            return;
        hidden_ = hidden;
        if (junction_ && name_.contains(QLatin1Char('[')))
            name_ = name_.left(name_.indexOf(QLatin1Char('['))).trimmed();
    } else {
        parse_ls(view);
    }
}

void VtfsZrpRemoteFile::parse_ls(QStringView line)
{
    if (line.startsWith(QLatin1String("ls: cannot"))) {
        error_text_ = raw_line_;
        return;
    }
    QString storage;
    QStringView rest = withoutTabs(line, storage);
    if (rest.isEmpty())
        return;
    type_ = rest[0];
    rest = rest.mid(1);
    permissions_ = rest.left(9).toString();
    rest = rest.mid(qMin<qsizetype>(9, rest.size()));
    if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('@')) || rest.startsWith(QLatin1Char('.')))
        rest = rest.mid(1);
    // Only the spaces before the fields go: the line ends with the name, whose
    // trailing spaces are part of it.
    rest = trimLeadingSpaces(rest);

    const QStringView first = next_token(rest);
    bool is_count = false;
    const qlonglong count = first.toLongLong(&is_count);
    if (is_count) {
        link_count_ = std::uint32_t(count);
        owner_ = trimSpaces(next_token(rest)).toString();
    } else {
        owner_ = trimSpaces(first).toString();
    }
    // ls pads the owner and group columns; the padding is not part of the name.
    group_ = trimSpaces(next_token(rest)).toString();

    if (type_ == QLatin1Char('b') || type_ == QLatin1Char('c')) {
        next_token(rest);  // major
        next_token(rest);  // minor
    } else {
        bool ok = false;
        const qlonglong size = next_token(rest).toLongLong(&ok);
        if (!ok)
            return;
        size_ = size;
    }

    int date[3];
    if (!readIntegers<3>(next_token(rest), QLatin1Char('-'), date))
        return;
    QStringView time_parts[3];
    if (splitParts<2>(next_token(rest), QLatin1Char('.'), time_parts) != 2)
        return;
    int time[3];
    if (!readIntegers<3>(time_parts[0], QLatin1Char(':'), time))
        return;
    // The zone offset ends at the next space, and the name is everything after
    // that one space: leading spaces of the name stay with it.
    const qsizetype zone_end = rest.indexOf(kSpace);
    const QStringView zone = zone_end < 0 ? rest : rest.left(zone_end);
    rest = zone_end < 0 ? QStringView() : rest.mid(zone_end + 1);
    // The listed offset gives the instant in any zone of the client's and in
    // both passes of a repeated hour; a line without one is read as local time.
    int offset = 0;
    const QDate day(date[0], date[1], date[2]);
    const QTime clock(time[0], time[1], time[2]);
    if (readOffset(zone, offset) && day.isValid() && clock.isValid())
        modified_ = QDateTime(day, clock, Qt::OffsetFromUTC, offset);
    else
        modified_ = localDateTime(date, time[0], time[1], time[2]);

    if (!is_link()) {
        name_ = rest.toString();
        hidden_ = VtfsUtility::isHiddenName(name_);
        return;
    }
    split_link(rest);
    hidden_ = VtfsUtility::isHiddenName(name_);
}

void VtfsZrpRemoteFile::split_link(QStringView rest)
{
    // Name and target may both hold " -> ": the arrow to split at is the one
    // whose target has the length in bytes that the size column gives (the
    // size of a link is its target's length). Without such an arrow the
    // first one splits; without any arrow the rest is the name.
    static const QLatin1String arrow(" -> ");
    qsizetype first = -1;
    for (qsizetype at = rest.indexOf(arrow); at >= 0; at = rest.indexOf(arrow, at + 1)) {
        if (first < 0)
            first = at;
        if (utf8Length(rest.mid(at + arrow.size())) == size_) {
            first = at;
            break;
        }
    }
    if (first < 0) {
        name_ = rest.toString();
        return;
    }
    name_ = rest.left(first).toString();
    link_target_ = rest.mid(first + arrow.size()).toString();
}

bool VtfsZrpRemoteFile::parse_dir(QStringView line, bool junction_as_link, const QString& needle,
                                  std::int32_t& owner_state)
{
    const bool log = VtfsLogMask::debug_enabled();
    if (log)
        logDir("line : ", raw_line_);
    if (line.startsWith(QLatin1String("dir: cannot"))) {
        error_text_ = raw_line_;
        return false;
    }
    QString storage;
    QStringView rest = withoutTabs(line, storage);

    const QStringView date_part = next_token(rest);
    if (log)
        logDir("date part : ", date_part.toString());
    int date[3];
    if (!readIntegers<3>(date_part, QLatin1Char('/'), date))
        return false;
    if (log)
        logDir("date part yyyy/MM/dd: ", QStringLiteral("%1/%2/%3").arg(date[0], 4, 10, QLatin1Char('0')).arg(date[1], 2, 10, QLatin1Char('0')).arg(date[2], 2, 10, QLatin1Char('0')));

    const QStringView time_part = next_token(rest);
    if (log)
        logDir("time part : ", time_part.toString());
    int time[2];
    if (!readIntegers<2>(time_part, QLatin1Char(':'), time))
        return false;
    if (log)
        logDir("time part hh:mm:ss : ", QStringLiteral("%1:%2:00").arg(time[0], 2, 10, QLatin1Char('0')).arg(time[1], 2, 10, QLatin1Char('0')));
    modified_ = localDateTime(date, time[0], time[1], 0);
    if (log)
        logDir("modification date&time : ", modified_.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));

    const QStringView size_part = next_token(rest);
    if (log)
        logDir("<DIR>, <JUNCTION> or size part : ", size_part.toString());
    if (size_part.startsWith(QLatin1String("<DIR>"), Qt::CaseInsensitive)) {
        type_ = QLatin1Char('d');
    } else if (size_part.startsWith(QLatin1String("<JUNCTION>"), Qt::CaseInsensitive)) {
        type_ = junction_as_link ? QLatin1Char('l') : QLatin1Char('d');
        junction_ = true;
    } else {
        type_ = QLatin1Char('-');
        bool ok = false;
        const qlonglong size = size_part.toLongLong(&ok);
        if (!ok)
            return false;
        size_ = size;
    }
    if (log)
        logDir("[owner/]filename part : ", rest.toString());
    split_owner_and_name(rest, needle, owner_state);
    return true;
}

void VtfsZrpRemoteFile::split_owner_and_name(QStringView rest, const QString& needle, std::int32_t& owner_state)
{
    const bool log = VtfsLogMask::debug_enabled();
    if (owner_state < 0) {
        name_ = rest.toString();
        return;
    }
    if (owner_state == 0) {
        const qsizetype length = rest.size();
        if (rest.endsWith(QLatin1Char('.')) && length > 1 && rest[length - 2] != QLatin1Char('.')) {
            owner_state = std::int32_t(length - 1);
            if (log)
                logDir("owner/filename owner_length : ", QString::number(owner_state));
        } else if (!needle.isEmpty() && rest.endsWith(needle, Qt::CaseInsensitive) && length > needle.size()) {
            owner_state = std::int32_t(length - needle.size());
            if (log)
                logDir("owner/filename owner_length with needle (filename) : ", QString::number(owner_state));
        }
        if (owner_state == 0) {
            name_ = rest.toString();
            return;
        }
    }
    owner_ = rest.left(owner_state).toString();
    name_ = rest.mid(qMin<qsizetype>(owner_state, rest.size())).toString();
    owner_width_ = owner_state;
    if (log)
        logDir("owner/filename part : ", owner_ + QLatin1Char('/') + name_);
}

}  // namespace fs
