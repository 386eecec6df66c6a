// Static helpers of the file-system layer: reason and failure messages, data
// size and speed texts, size parsing, the throughput icon and path helpers.
// The class exists for its translation context.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class VtfsUtility : public QObject {
    Q_OBJECT

public:
    // --- messages (wide) ---
    static std::u16string reasonMessage(std::uint16_t reason, bool brief);
    static std::u16string copyFailedMessage(const std::u16string& destination);
    static std::u16string listFailedMessage(const std::u16string& path, bool folder);
    static std::u16string workdirFailedMessage();
    static std::u16string goHomeHint();

    // --- sizes and speeds ---
    // Two decimals, powers of 1024 with the default locale's quantifiers (KB,
    // MB, ... in English); counts below 1 KB in bytes.
    static QString dataSizeText(qint64 bytes);
    // "1.50 MB/s" or "12.00 Mbps"; rate receives bytes (or bits) per second.
    static QString speedText(qint64 bytes, qint64 milliseconds, bool bit_rate, double& rate);
    static QString numericPrefix(const QString& text, bool bit_rate);
    // Byte count of a size text such as "10M" or "1,000K"; -1 when it is none.
    static qint64 parseDataSize(const QString& text, bool bit_rate);
    // The text when it is a positive speed, else "Unlimited"; limit gets the
    // value or 0.
    static QString normalizeSpeedLimitText(const QString& text, qint64& limit);

    // --- throughput icon ---
    // File name under ":icons/" of the icon for a rate, e.g. "1G_middle.svg".
    static QString speedIconName(double rate);
    static QIcon speedIcon(double rate);

    // --- paths ---
    static bool makePath(const QString& directory);
    static bool isHiddenName(const QString& name);
    static QString toBackslashes(const QString& path, bool convert);
    static QString toNativePath(const QString& path);
    static QString toSlashes(const QString& path);
    static std::u16string toBackslashesWide(const std::u16string& path, bool convert);
    static std::u16string toBackslashesWide(const std::u16string& path);
    static QString percentEncodePath(const QString& text);
    static std::u16string percentEncodePath(const std::u16string& text);

    // printf-style formatting into at most 2048 characters; empty when the
    // format fails or the text would be longer. As in the Windows wide printf
    // family, %s, %ls and %lS take wide strings (u16string, const char16_t*)
    // and %S, %hs and %hS narrow ASCII ones.
    static constexpr std::size_t kFormatWideLimit = 2048;
    template <typename... Args>
    static std::u16string formatWide(std::u16string_view format, const Args&... args);

private:
    static std::u16string formatWideRaw(const char16_t* format, std::size_t format_length, ...);

    // Keeps a wide argument converted to the platform's wchar_t for vswprintf.
    class WideArg {
    public:
        explicit WideArg(std::u16string_view text);
        const wchar_t* get() const { return text_.c_str(); }

    private:
        std::wstring text_;
    };

    template <typename T>
    static decltype(auto) formatArg(const T& value)
    {
        if constexpr (std::is_convertible_v<const T&, std::u16string_view>)
            return WideArg(std::u16string_view(value));
        else
            return value;
    }
    static const wchar_t* unwrap(const WideArg& arg) { return arg.get(); }
    template <typename T>
    static const T& unwrap(const T& value) { return value; }
};

template <typename... Args>
std::u16string VtfsUtility::formatWide(std::u16string_view format, const Args&... args)
{
    static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<std::decay_t<Args>>
                    || std::is_convertible_v<const Args&, std::u16string_view>) && ...),
                  "formatWide takes numbers, pointers and wide strings only");
    // The converted arguments live until the end of the full expression.
    return formatWideRaw(format.data(), format.size(), unwrap(formatArg(args))...);
}
