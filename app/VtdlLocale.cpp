#include "app/VtdlLocale.h"

namespace vtdl {

VtdlLocale::VtdlLocale(const QLocale& locale_, QObject* parent) : QObject(parent), locale(locale_)
{
}

VtdlLocale& VtdlLocale::operator=(const VtdlLocale& other)
{
    locale = other.locale;
    return *this;
}

QLocale VtdlLocale::from_word(const QString& word)
{
    if (word.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0)
        return QLocale(QLocale::Japanese, QLocale::Japan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

}  // namespace vtdl
