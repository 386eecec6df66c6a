/*
 * Keeps a process-wide, counted set of secret strings and replaces them in text on its way to the
 * Qt log. Adding and removing change the set under one lock and refresh an atomic count, which
 * lets masking return early when the set is empty. The debug and info functions pass their lines
 * through the same masking.
 */
#include "fs/VtfsLogMask.h"

#include <QLoggingCategory>
#include <QtGlobal>
#include <atomic>
#include <map>
#include <mutex>

namespace fs {
namespace {

// A function-local static is built on first use, so it also works during static initialisation.
std::mutex& secretLock()
{
    static std::mutex lock;
    return lock;
}

// Maps each secret to its open registrations: added twice and removed once, it is still masked.
std::map<QString, int>& secrets()
{
    static std::map<QString, int> registered;
    return registered;
}

// Lets mask() skip the lock while nothing is registered.
std::atomic<int> secretCount{0};

}  // namespace

void VtfsLogMask::add_secret(const std::u16string& secret)
{
    const QString text = QString::fromStdU16String(secret);
    // Short texts are ignored silently; remove_secret then finds no entry and returns.
    if (text.size() < kMinimumSecretLength)
        return;
    std::lock_guard<std::mutex> guard(secretLock());
    ++secrets()[text];
    secretCount.store(int(secrets().size()));
}

void VtfsLogMask::remove_secret(const std::u16string& secret)
{
    const QString text = QString::fromStdU16String(secret);
    std::lock_guard<std::mutex> guard(secretLock());
    auto found = secrets().find(text);
    if (found == secrets().end())
        return;
    if (--found->second <= 0)
        secrets().erase(found);
    secretCount.store(int(secrets().size()));
}

QString VtfsLogMask::mask(const QString& text)
{
    // Read without the lock, so register a secret before logging text that may contain it.
    if (secretCount.load() == 0 || text.isEmpty())
        return text;
    QString masked = text;
    std::lock_guard<std::mutex> guard(secretLock());
    for (const auto& entry : secrets())
        masked.replace(entry.first, QString::fromUtf16(kReplacement), Qt::CaseInsensitive);
    return masked;
}

std::string VtfsLogMask::mask_utf8(const std::string& text)
{
    // Returns the bytes untouched, without a round trip through QString.
    if (secretCount.load() == 0)
        return text;
    return mask(QString::fromStdString(text)).toStdString();
}

bool VtfsLogMask::debug_enabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

void VtfsLogMask::debug(const QString& line)
{
    // Checked first to spare the masking when debug output is off. The "%s" keeps percent signs in
    // the line from being read as conversions.
    if (debug_enabled())
        qDebug("%s", qUtf8Printable(mask(line)));
}

void VtfsLogMask::info(const QString& line)
{
    qInfo("%s", qUtf8Printable(mask(line)));
}

}  // namespace fs
