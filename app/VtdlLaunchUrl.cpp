#include "app/VtdlLaunchUrl.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QUrl>
#include <QUrlQuery>

namespace vtdl {

namespace {

const QLatin1String kScheme("vormel-tessaly-downloader");

bool refuse(const char* line)
{
    qInfo("%s", line);
    return false;
}

}  // namespace

bool VtdlLaunchUrl::load(int argc, const char* const* argv)
{
    if (argc < 2)
        return refuse("vtdl::main Insufficient arguments ");
    const QUrl url(QString::fromUtf8(argv[1]), QUrl::TolerantMode);
    if (!url.isValid())
        return refuse("vtdl::main Given argument is not URL ");
    if (url.scheme() != kScheme)
        return refuse("vtdl::main Given url not a scheme of 'vormel-tessaly-downloader' ");
    if (!url.hasQuery())
        return refuse("vtdl::main Given url do not have any query ");

    const QUrlQuery query(url);
    preferences.reset(load_preferences(query, nullptr));
    if (!preferences)
        return refuse("vtdl::main Loading preferences from URL query was failed. ");
    if (preferences->is_debug_log())
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);

    if (!query.hasQueryItem(QStringLiteral("url")))
        return refuse("vtdl::main Given url query dose not include 'url' ");
    if (!load_server(query))
        return false;
    if (!query.hasQueryItem(QStringLiteral("sessionId")))
        return refuse("vtdl::main Given url query dose not include 'sessionId' ");
    server->auth_method = QStringLiteral("hashed_acc");
    server->session_id = query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded);
    server->encryption = QStringLiteral("encrypted");
    return true;
}

bool VtdlLaunchUrl::load_server(const QUrlQuery& query)
{
    const QUrl server_url(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), QUrl::TolerantMode);
    server = std::make_unique<VtdlServerConfiguration>();
    server->host = server_url.host(QUrl::FullyDecoded);
    if (!server->set_transport_from(server_url))
        return false;
    // The parser keeps the scheme of a URL it could not read (a port out of
    // range, a host with forbidden characters); connecting to the default
    // port of an empty host is no use, so such a URL is refused the same way.
    return server_url.isValid() && !server->host.isEmpty();
}

}  // namespace vtdl
