/*
 * Builds a client on the scripted peer's stream. bring_up() fills the configuration once, takes
 * the client's end, starts the peer if needed and only then creates the client, because creating
 * it needs answers from the peer's thread.
 */
#include "support_client_fixture.h"

namespace zrptest {

void ScriptedClient::SetUp() {}

void ScriptedClient::TearDown()
{
    client.reset();
}

void ScriptedClient::bring_up()
{
    if (!configured) {
        QString password;
        QFile key_file;
        conf.just_connect(settings, QStringLiteral("files.example.com"), QString(), password, key_file);
        configured = true;
    }
    auto stream = peer.client_stream();
    if (!peer_started) {
        peer.start();
        peer_started = true;
    }
    client = zrptpc::ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid,
                                                               u"Tessaly_Downloader", &conf, &session);
}

void ScriptedClient::bring_up_connected()
{
    bring_up();
    ASSERT_TRUE(client->connect(&connection));
}

std::string thrown_message(const std::function<void()>& body, bool* disconnected)
{
    try {
        body();
    } catch (const fs::VtfsFileSystemException& e) {
        // `disconnected` may be null and is left untouched when nothing is thrown. Other exception
        // types pass through to the caller.
        if (disconnected)
            *disconnected = e.disconnected();
        return e.what();
    }
    return std::string();
}

}  // namespace zrptest
