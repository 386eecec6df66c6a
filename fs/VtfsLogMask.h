// Keeps credentials out of the log. The facade registers the session
// identifier of its connection; every variable text that this layer and the
// session operations log passes through mask() first, because listing lines,
// paths and exception texts may carry the identifier (a server may name the
// session folder after it).
#pragma once

#include <QString>
#include <string>

namespace fs {

class VtfsLogMask {
public:
    // Texts shorter than this are not masked: they would blank out ordinary
    // words and numbers and protect nothing.
    static constexpr qsizetype kMinimumSecretLength = 4;
    static constexpr char16_t kReplacement[] = u"********";

    // Counted, so that two facades with the same identifier both unregister.
    static void add_secret(const std::u16string& secret);
    static void remove_secret(const std::u16string& secret);

    // The text with every registered secret (compared ignoring case) replaced.
    static QString mask(const QString& text);
    static std::string mask_utf8(const std::string& text);

    // Debug and info lines of the layer, masked; debug lines cost nothing
    // while debug logging is off.
    static bool debug_enabled();
    static void debug(const QString& line);
    static void info(const QString& line);
};

}  // namespace fs
