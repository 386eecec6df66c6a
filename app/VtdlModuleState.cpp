/*
 * Turns a row's numeric state, level and off flag into the word and icon that the table shows,
 * reading the fields anew on each call.
 */
#include "app/VtdlModuleState.h"

namespace vtdl {

VtdlModuleState::VtdlModuleState(QObject* parent) : QObject(parent)
{
}

QString VtdlModuleState::state_text() const
{
    switch (state) {
    case Normal:
        return tr("Normal");
    case Partial:
        // The off flag replaces the word for Partial and Dead only; Normal and Prepare keep
        // theirs.
        return off ? tr("Off") : tr("Partial");
    case Dead:
        return off ? tr("Off") : tr("Dead");
    case Prepare:
        return tr("Prepare");
    default:
        return tr("Unknown");
    }
}

QString VtdlModuleState::icon_path() const
{
    // Stays in place for LevelNone, unknown levels and rows switched off.
    const char* icon = ":icons/Off.svg";
    if (!off) {
        switch (level) {
        case LevelNormal:
            icon = ":icons/Normal.svg";
            break;
        case LevelNotice:
            icon = ":icons/Notice.svg";
            break;
        case LevelWarning:
            icon = ":icons/Warning.svg";
            break;
        case LevelFatal:
            icon = ":icons/Fatal.svg";
            break;
        default:
            break;
        }
    }
    return QLatin1String(icon);
}

}  // namespace vtdl
