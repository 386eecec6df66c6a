// Where and how to connect in this launch. Filled by the start-up code from
// the launch URL, read-only afterwards.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>

namespace vtdl {

class VtdlServerConfiguration : public QObject {
    Q_OBJECT
public:
    explicit VtdlServerConfiguration(QObject* parent = nullptr);

    // Sets `transport` and `port` from the server URL's scheme (tcp, romt,
    // wss, ws; any case) and port; a port of 0 or none gives the transport's
    // default. False, with nothing changed, for any other scheme.
    bool set_transport_from(const QUrl& server_url);

    QString host;
    std::uint16_t port = 0;
    QString auth_method;
    QString session_id;
    QString transport;
    QString encryption;
    QString romt_mode;
    bool romt_flag = true;
    std::uint32_t romt_value = 0;
    QString romt_rate_a = QStringLiteral("100M");
    QString romt_rate_b = QStringLiteral("100M");
    bool server_flag_a = false;
    bool server_flag_b = false;
    bool server_flag_c = false;
    bool server_flag_d = false;
    bool server_flag_e = false;
    QString web_proxy_host;
    std::uint16_t web_proxy_port = 0;
    QString web_proxy_bypass_list;
    QString option_word;
    std::uint32_t server_value = 0;
    QString extra_text_1;
    QString extra_text_2;
    QString extra_text_3;
};

}  // namespace vtdl
