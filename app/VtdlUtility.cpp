/*
 * Supplies the product constants, builds the help page addresses and shortens cipher names for
 * display. Both page addresses join the site address, a fixed path and a query carrying the
 * version.
 */
#include "app/VtdlUtility.h"

#include <QStringList>

#ifndef VTDL_SITE_URL
// Used only when the build does not define its own address.
#define VTDL_SITE_URL "https://vormel-tessaly.example.org"
#endif

namespace vtdl {

namespace {

QString page_query()
{
    return QStringLiteral("?app=vtdl&version=") + VtdlUtility::version();
}

}  // namespace

QString VtdlUtility::product_name()
{
    return QStringLiteral("Vormel Tessaly downloader");
}

QString VtdlUtility::version()
{
    return QStringLiteral("0.9.2.6");
}

QString VtdlUtility::build_date()
{
    // Fixed when this source file is compiled; rebuilding other files alone does not move it.
    return QStringLiteral(__DATE__);
}

QString VtdlUtility::site_url()
{
    QString url = QStringLiteral(VTDL_SITE_URL);
    // Removes every trailing slash, since the page paths begin with their own.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QString VtdlUtility::documentation_page_url()
{
    return site_url() + QStringLiteral("/document/") + page_query();
}

QString VtdlUtility::support_page_url()
{
    return site_url() + QStringLiteral("/topics/tessaly/tessaly-downloader-0-9/") + page_query();
}

QString VtdlUtility::cipher_description(const QString& cipher_name)
{
    QStringList kept;
    // Empty parts are skipped, so "aes256-gcm//padding" gives "aes256-gcm". Matching is
    // case-sensitive.
    for (QString part : cipher_name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.contains(QLatin1String("padding")))
            continue;
        if (part.contains(QLatin1String("vmac")))
            part.remove(QLatin1String("aes"));
        kept.append(part);
    }
    return kept.join(QLatin1Char('/'));
}

}  // namespace vtdl
