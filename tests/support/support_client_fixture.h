// A proxy client brought up over the scripted peer, with recording handlers.
#pragma once

#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "support_fake_proxy.h"
#include "support_recorders.h"
#include "zrptpc/ZrpTerminalProxyClient.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace zrptest {

namespace cmd = zrptpipc::cmd;

class ScriptedClient : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Brings the client up (begin and terminal create answered by the peer).
    void bring_up();
    // bring_up() and a successful connect.
    void bring_up_connected();

    FakeProxy peer;
    FakeSettings settings;
    fs::VtfsZrpSessionConfiguration conf;
    RecordingSessionHandler session;
    RecordingConnectionHandler connection;
    std::unique_ptr<zrptpc::ZrpTerminalProxyClient> client;
    bool configured = false;
    bool peer_started = false;
};

// Runs `body` and returns the message of the file-system exception it throws
// ("" when none), storing its disconnected flag.
std::string thrown_message(const std::function<void()>& body, bool* disconnected = nullptr);

}  // namespace zrptest
