#include "fs/base/VtfsUtility.h"

#include "fs/base/VtfsReasonCode.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cwchar>
#include <limits>
#include <vector>

namespace {

QString fromWide(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Unit letters of size texts: K = 1024, M = 1024^2, ... E = 1024^6.
int unitPower(QChar letter)
{
    static const QString kUnits = QStringLiteral("KMGTPE");
    return int(kUnits.indexOf(letter.toUpper())) + 1;
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

struct SpeedBand {
    double upper_log;  // the band holds log10(rate) below this
    const char* name;
    double origin;     // position = (log10(rate) - origin) * scale
    double scale;
};

// The lowest band spans seven decades, each higher band one; positions run
// from 0 to 3 and are cut into thirds.
const SpeedBand kSpeedBands[] = {
    {7.0, "10M", 0.0, 3.0 / 7.0},
    {8.0, "100M", 7.0, 3.0},
    {9.0, "1G", 8.0, 3.0},
    {10.0, "10G", 9.0, 3.0},
    {std::numeric_limits<double>::infinity(), "100G", 10.0, 3.0},
};

const char* speedLevel(double position)
{
    if (position > 2.0)
        return "high";
    if (position > 1.0)
        return "middle";
    return "low";
}

}  // namespace

// --- messages --------------------------------------------------------------

std::u16string VtfsUtility::reasonMessage(std::uint16_t reason, bool brief)
{
    return fs::reasonText(reason, brief).toStdU16String();
}

std::u16string VtfsUtility::copyFailedMessage(const std::u16string& destination)
{
    return tr("Copying files on the server to a destination of '%1' at local could not be performed.")
        .arg(fromWide(destination))
        .toStdU16String();
}

std::u16string VtfsUtility::listFailedMessage(const std::u16string& path, bool folder)
{
    if (folder)
        return tr("Listing files on a %1 of '%2' could not be performed.")
            .arg(tr("Folder"), fromWide(path))
            .toStdU16String();
    return tr("Getting a file information of '%1' could not be performed.").arg(fromWide(path)).toStdU16String();
}

std::u16string VtfsUtility::workdirFailedMessage()
{
    return tr("Getting the working %1 could not be performed.").arg(tr("Folder")).toStdU16String();
}

std::u16string VtfsUtility::goHomeHint()
{
    return tr("Please go back home from the command menu.").toStdU16String();
}

// --- sizes and speeds ------------------------------------------------------

QString VtfsUtility::dataSizeText(qint64 bytes)
{
    // Qt's English data name the kilo quantifier "kB"; this program shows "KB"
    // like the larger ones. Other locales keep Qt's own quantifiers. The
    // lowest count is moved up by one: Qt negates the count, and both print
    // the same text.
    const qint64 count = std::max(bytes, -std::numeric_limits<qint64>::max());
    QString text = QLocale().formattedDataSize(count, 2, QLocale::DataSizeTraditionalFormat);
    static const QString kQtKilo = QStringLiteral(" kB");
    if (text.endsWith(kQtKilo))
        text.replace(text.size() - kQtKilo.size(), kQtKilo.size(), QStringLiteral(" KB"));
    return text;
}

QString VtfsUtility::speedText(qint64 bytes, qint64 milliseconds, bool bit_rate, double& rate)
{
    // No elapsed time means no measurable rate; dividing would give infinity,
    // which cannot be turned into a count.
    const double amount = bit_rate ? double(bytes) * 8.0 : double(bytes);
    rate = milliseconds > 0 ? amount * 1000.0 / double(milliseconds) : 0.0;
    constexpr double kMaxCount = 9.2e18;  // below the largest signed 64-bit count
    const qint64 count = std::isfinite(rate) ? qint64(std::clamp(rate, -kMaxCount, kMaxCount)) : 0;
    const QString size = bit_rate ? QLocale().formattedDataSize(count, 2, QLocale::DataSizeSIFormat)
                                  : dataSizeText(count);
    return numericPrefix(size, bit_rate) + (bit_rate ? QStringLiteral("bps") : QStringLiteral("B/s"));
}

QString VtfsUtility::numericPrefix(const QString& text, bool bit_rate)
{
    static const QString kAllowed = QStringLiteral(",.KkMGTPE ");
    qsizetype end = 0;
    for (; end < text.size(); ++end) {
        const QChar c = text.at(end);
        // Any digit: the locale that formatted the text may have its own.
        const bool allowed = c.isDigit() || kAllowed.contains(c) || (!bit_rate && c == QLatin1Char('i'));
        if (!allowed)
            break;
    }
    return text.left(end);
}

qint64 VtfsUtility::parseDataSize(const QString& text, bool bit_rate)
{
    QString rest = text;
    if (rest.endsWith(QLatin1Char('b')))
        return -1;
    if (rest.endsWith(QLatin1Char('B'))) {
        if (bit_rate)
            return -1;
        rest.chop(1);
    }
    if (rest.endsWith(QLatin1Char('i')))
        rest.chop(1);
    int power = 0;
    if (!rest.isEmpty()) {
        power = unitPower(rest.back());
        if (power > 0)
            rest.chop(1);
    }
    while (rest.endsWith(QLatin1Char(' ')))
        rest.chop(1);
    if (rest.isEmpty())
        return -1;
    for (QChar c : rest) {
        if (!isAsciiDigit(c) && c != QLatin1Char(','))
            return -1;
    }
    rest.remove(QLatin1Char(','));
    // A number beyond 32 bits reads as 0, as the size texts always have.
    bool ok = false;
    const qint64 value = rest.toInt(&ok);
    if (!ok)
        return 0;
    // Checked before multiplying: 2^31 - 1 times 1024^6 does not fit.
    constexpr qint64 kLargest = 0x7FFFFFFFFFFFFFFE;
    qint64 result = value;
    for (int i = 0; i < power; ++i) {
        if (result > kLargest / 1024)
            return -1;
        result *= 1024;
    }
    return result;
}

QString VtfsUtility::normalizeSpeedLimitText(const QString& text, qint64& limit)
{
    static const QString kUnlimited = QStringLiteral("Unlimited");
    if (!text.isEmpty() && text != kUnlimited) {
        const qint64 value = parseDataSize(text, true);
        if (value > 0) {
            limit = value;
            return text;
        }
    }
    limit = 0;
    return kUnlimited;
}

// --- throughput icon -------------------------------------------------------

QString VtfsUtility::speedIconName(double rate)
{
    if (!(rate >= 1.0))  // also catches NaN
        return QStringLiteral("0bps.svg");
    const double decade = std::log10(rate);
    for (const SpeedBand& band : kSpeedBands) {
        if (decade < band.upper_log) {
            const double position = (decade - band.origin) * band.scale;
            return QStringLiteral("%1_%2.svg").arg(QLatin1String(band.name), QLatin1String(speedLevel(position)));
        }
    }
    // Only an infinite rate gets here.
    return QStringLiteral("100G_high.svg");
}

QIcon VtfsUtility::speedIcon(double rate)
{
    return QIcon(QStringLiteral(":icons/") + speedIconName(rate));
}

// --- paths -----------------------------------------------------------------

bool VtfsUtility::makePath(const QString& directory)
{
    if (directory.isEmpty())
        return false;
    const QFileInfo info(directory);
    if (info.exists())
        return info.isDir();
    return QDir().mkpath(directory) && QFileInfo(directory).isDir();
}

bool VtfsUtility::isHiddenName(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name.size() > 1 && name != QLatin1String("..");
}

QString VtfsUtility::toBackslashes(const QString& path, bool convert)
{
    QString copy = path;
    if (convert)
        copy.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return copy;
}

QString VtfsUtility::toNativePath(const QString& path)
{
    // Local paths keep the separator of the platform ("/" here, "\" on Windows).
    return QDir::toNativeSeparators(path);
}

QString VtfsUtility::toSlashes(const QString& path)
{
    QString copy = path;
    copy.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return copy;
}

std::u16string VtfsUtility::toBackslashesWide(const std::u16string& path, bool convert)
{
    std::u16string copy = path;
    if (convert)
        std::replace(copy.begin(), copy.end(), u'/', u'\\');
    return copy;
}

std::u16string VtfsUtility::toBackslashesWide(const std::u16string& path)
{
    return toBackslashesWide(path, true);
}

QString VtfsUtility::percentEncodePath(const QString& text)
{
    // "%" first, so that the "%20" just written is not escaped again.
    QString copy = text;
    copy.replace(QLatin1Char('%'), QLatin1String("%25"));
    copy.replace(QLatin1Char(' '), QLatin1String("%20"));
    return copy;
}

std::u16string VtfsUtility::percentEncodePath(const std::u16string& text)
{
    return percentEncodePath(fromWide(text)).toStdU16String();
}

// --- formatting ------------------------------------------------------------

VtfsUtility::WideArg::WideArg(std::u16string_view text)
    : text_(QString::fromUtf16(text.data(), qsizetype(text.size())).toStdWString())
{
}

namespace {

// The formats follow the Windows wide printf family, where %s and %c take
// wide arguments and %S, %C, %hs and %hc narrow ones; glibc reads %s as
// narrow, so the conversions are spelled out for it. %n is refused: a format
// must not write through its arguments.
bool toGlibcWideFormat(const std::wstring& format, std::wstring& out)
{
    static const std::wstring kFlagsAndWidth = L"-+ #0123456789.*'";
    static const std::wstring kLengths = L"hlLqjzt";
    out.clear();
    out.reserve(format.size() + 8);
    for (std::size_t i = 0; i < format.size(); ++i) {
        out += format[i];
        if (format[i] != L'%')
            continue;
        std::size_t j = i + 1;
        while (j < format.size() && kFlagsAndWidth.find(format[j]) != std::wstring::npos)
            out += format[j++];
        std::wstring length;
        while (j < format.size() && (kLengths.find(format[j]) != std::wstring::npos || format[j] == L'w'))
            length += format[j++];
        if (j >= format.size())
            return false;
        const wchar_t conversion = format[j];
        if (conversion == L'n')
            return false;
        const bool upper = conversion == L'S' || conversion == L'C';
        if (upper || conversion == L's' || conversion == L'c') {
            // "h" always means narrow and "l" or "w" always wide; without
            // them the lower-case letter is wide and the upper-case narrow.
            const bool wide = length == L"h" ? false : (length == L"l" || length == L"w") ? true : !upper;
            out += wide ? L"l" : L"";
            out += upper ? (conversion == L'S' ? L's' : L'c') : conversion;
        } else {
            out += length + conversion;
        }
        i = j;
    }
    return true;
}

}  // namespace

std::u16string VtfsUtility::formatWideRaw(const char16_t* format, std::size_t format_length, ...)
{
    std::wstring wide_format;
    if (!toGlibcWideFormat(QString::fromUtf16(format, qsizetype(format_length)).toStdWString(), wide_format))
        return {};
    std::vector<wchar_t> buffer(kFormatWideLimit + 1);
    va_list args;
    va_start(args, format_length);
    const int written = std::vswprintf(buffer.data(), buffer.size(), wide_format.c_str(), args);
    va_end(args);
    if (written < 0)
        return {};
    std::u16string result = QString::fromWCharArray(buffer.data(), written).toStdU16String();
    // Characters outside the basic plane take two UTF-16 units.
    if (result.size() > kFormatWideLimit)
        return {};
    return result;
}
