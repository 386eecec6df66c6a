/*
 * Wraps the launch's locale, maps a language word to it and writes the build date in the default
 * locale.
 */
#include "app/VtdlLocale.h"

#include <QDate>

namespace vtdl {

VtdlLocale::VtdlLocale(const QLocale& locale_, QObject* parent) : QObject(parent), locale(locale_)
{
}

// Copies the locale alone; parent and signal connections stay with each object, as QObject itself
// cannot be assigned.
VtdlLocale& VtdlLocale::operator=(const VtdlLocale& other)
{
    locale = other.locale;
    return *this;
}

QLocale VtdlLocale::from_word(const QString& word)
{
    // The whole word must match: "JA" gives Japanese, "ja_JP" English.
    if (word.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0)
        return QLocale(QLocale::Japanese, QLocale::Japan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void VtdlLocale::apply() const
{
    QLocale::setDefault(locale);
}

QString VtdlLocale::build_date_text(const QString& compiler_date)
{
    // Default-constructed, this is the locale last set by apply(), so call that first.
    const QLocale current;
    if (current.language() == QLocale::English || current.language() == QLocale::C)
        return compiler_date;
    // The compiler pads a one-digit day with a space.
    const QDate date = QLocale::c().toDate(compiler_date.simplified(), QStringLiteral("MMM d yyyy"));
    // A date that cannot be parsed is returned unchanged.
    return date.isValid() ? current.toString(date, QLocale::ShortFormat) : compiler_date;
}

}  // namespace vtdl
