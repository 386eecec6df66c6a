/*
 * Builds the choices of one launch from its URL query and keeps the window size between launches.
 * load_preferences() settles the speed limit and the presets against each other first, then
 * creates the object and hands it the presets. speed_selector_registry() later derives a separate
 * list from them for the selector. The window size takes another path: static functions read and
 * write it in an INI file, independent of any preferences object.
 */
#include "app/VtdlPreferences.h"

#include "fs/base/VtfsUtility.h"

#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace vtdl {

namespace {

const QString kWindowSizeKey = QStringLiteral("window/size");

// A missing key and an empty value both come back as an empty string; use has_item() where the
// difference matters.
QString item(const QUrlQuery& query, const char* key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

bool has_item(const QUrlQuery& query, const char* key)
{
    return query.hasQueryItem(QLatin1String(key));
}

// "TRUE" and "1" count as true; "yes", "on" and an empty string count as false.
bool is_true_word(const QString& value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

QString normalized(const QString& text)
{
    // Required by the call, but only the normalized text is used here.
    qint64 limit = 0;
    return VtfsUtility::normalizeSpeedLimitText(text, limit);
}

VtdlSpeedLimitRegistry* presets_from(const QString& list)
{
    // "10M,,1M" gives two presets, and a list of nothing but commas gives none at all. The
    // registry starts without a parent, so the caller must take ownership.
    const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    auto* registry = new VtdlSpeedLimitRegistry();
    for (const QString& part : parts)
        registry->add(part);
    return registry;
}

// A limit that is not among the presets either joins them or, when none was
// asked for, becomes the largest preset.
void reconcile(QString& speed_limit, VtdlSpeedLimitRegistry& presets)
{
    if (presets.find(normalized(speed_limit)))
        return;
    if (speed_limit.isEmpty())
        speed_limit = presets.first_text();
    else
        presets.add(speed_limit);
}

}  // namespace

VtdlPreferences::VtdlPreferences(QObject* parent) : QObject(parent)
{
}

bool VtdlPreferences::is_debug_log() const
{
    return log_level.compare(QLatin1String("debug"), Qt::CaseInsensitive) == 0;
}

VtdlSpeedLimitRegistry* VtdlPreferences::speed_selector_registry(QObject* parent) const
{
    VtdlSpeedLimitRegistry* registry = nullptr;
    if (speed_presets) {
        registry = speed_presets->copy(parent);
    } else {
        registry = new VtdlSpeedLimitRegistry(parent);
        for (const char* text : {"Unlimited", "100M", "10M", "1M", "100K"})
            registry->add(QString::fromLatin1(text));
    }
    // Added to the new registry only, so the preferences' own presets are not extended by the
    // selector.
    if (!speed_limit.isEmpty() && !registry->find(speed_limit))
        registry->add(speed_limit);
    return registry;
}

VtdlPreferences* load_preferences(const QUrlQuery& query, QObject* parent)
{
    qDebug("vtdl::prefs::load_preferences ...");
    const QLocale locale = VtdlLocale::from_word(item(query, "locale"));

    QString log_level = item(query, "logLevel");
    if (log_level.isEmpty())
        log_level = QStringLiteral("normal");

    QString speed_limit;
    // Without the key the limit stays empty, which lets reconcile() choose a preset. Without
    // presets it stays empty for good.
    if (has_item(query, "speed"))
        speed_limit = normalized(item(query, "speed"));

    VtdlSpeedLimitRegistry* presets = presets_from(item(query, "speedPresets"));
    if (presets)
        reconcile(speed_limit, *presets);

    auto* prefs = new VtdlPreferences(parent);
    prefs->locale.locale = locale;
    prefs->log_level = log_level;
    prefs->speed_limit = speed_limit;
    prefs->progress_style_table = item(query, "progressStyle").compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
    prefs->show_remote_path = is_true_word(item(query, "showRemotePath"));
    prefs->ignore_known_host = !is_true_word(item(query, "checkKnownHost"));
    if (presets) {
        // The registry existed before the preferences did; from here on they own it and delete it
        // with themselves.
        presets->setParent(prefs);
        prefs->speed_presets = presets;
    }
    qDebug("vtdl::prefs::load_preferences done.");
    return prefs;
}

QString VtdlPreferences::window_settings_path()
{
    // The generic location carries no application name, so the program's folder is added by hand.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vormel-tessaly-downloader/window.ini");
}

QSize VtdlPreferences::stored_window_size()
{
    const QSettings settings(window_settings_path(), QSettings::IniFormat);
    const QSize size = settings.value(kWindowSizeKey).toSize();
    // A missing or unreadable value converts to an invalid size; a width or height of 0 is refused
    // too, so callers need only test isValid().
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

void VtdlPreferences::store_window_size(const QSize& size)
{
    // An unusable size leaves the stored one untouched. The settings object below writes its
    // change to the file at the latest when it is destroyed on return.
    if (!size.isValid() || size.isEmpty())
        return;
    QSettings settings(window_settings_path(), QSettings::IniFormat);
    settings.setValue(kWindowSizeKey, size);
}

}  // namespace vtdl
