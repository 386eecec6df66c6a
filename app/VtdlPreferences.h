// Display and behaviour choices of this launch, the initial speed limit and
// its presets. Built once from the launch URL's query, read-only afterwards.
#pragma once

#include "app/VtdlLocale.h"
#include "app/VtdlSpeedLimitRegistry.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrlQuery>
#include <cstdint>

namespace vtdl {

class VtdlPreferences : public QObject {
    Q_OBJECT
public:
    explicit VtdlPreferences(QObject* parent = nullptr);

    // True when `log_level` is "debug", ignoring case.
    bool is_debug_log() const;

    // The presets for the speed selector: the launch's presets, or "Unlimited",
    // "100M", "10M", "1M", "100K" without any, plus `speed_limit` when it is
    // set and missing. A new registry, child of `parent`.
    VtdlSpeedLimitRegistry* speed_selector_registry(QObject* parent) const;

    // The download window's size as the user left it, kept for the next
    // launch in the user's configuration folder; invalid when none is kept.
    static QSize stored_window_size();
    static void store_window_size(const QSize& size);
    static QString window_settings_path();

    VtdlLocale locale;
    bool proxy_log_enabled = true;
    QString log_level = QStringLiteral("normal");
    bool log_limit_enabled = false;
    std::int64_t log_limit_size = 1048576;
    std::uint32_t log_limit_count = 5;
    std::uint32_t log_keep_days = 3;
    QString speed_limit;
    bool pref_flag_a = false;
    bool pref_flag_b = false;
    bool romt_override_a = false;
    bool romt_override_b = false;
    bool extra_texts_enabled = false;
    VtdlSpeedLimitRegistry* speed_presets = nullptr;  // child of the preferences, or none
    bool choose_folder_before_listing = true;
    bool show_window_after_folder_chosen = true;
    bool progress_style_table = false;
    bool show_remote_path = false;
    bool ignore_known_host = true;
};

// Builds the preferences from the launch URL's query (values fully decoded).
// Every key is optional; unusable values fall back to the defaults.
VtdlPreferences* load_preferences(const QUrlQuery& query, QObject* parent);

}  // namespace vtdl
