#include "app/VtdlServerConfiguration.h"

#include <array>

namespace vtdl {

namespace {

struct Transport {
    const char* scheme;
    const char* word;
    std::uint16_t default_port;
};

// Looked up in this order.
constexpr std::array<Transport, 4> kTransports{{
    {"tcp", "tcp", 874},
    {"romt", "romt", 65520},
    {"wss", "wss", 443},
    {"ws", "ws", 80},
}};

}  // namespace

VtdlServerConfiguration::VtdlServerConfiguration(QObject* parent) : QObject(parent)
{
}

bool VtdlServerConfiguration::set_transport_from(const QUrl& server_url)
{
    const QString scheme = server_url.scheme();
    for (const Transport& t : kTransports) {
        if (scheme.compare(QLatin1String(t.scheme), Qt::CaseInsensitive) != 0)
            continue;
        transport = QString::fromLatin1(t.word);
        // A valid URL's port is at most 65535, so the narrowing is exact.
        const int url_port = server_url.port();
        port = url_port > 0 && url_port <= 0xFFFF ? static_cast<std::uint16_t>(url_port) : t.default_port;
        return true;
    }
    return false;
}

}  // namespace vtdl
