// The connect sequence of a terminal, run on its own thread: the events in
// their order, the host-key question when the key is not trusted yet, and the
// authentication against the session folder.
#pragma once

#include "proxy/KnownHosts.h"
#include "proxy/ServerRoot.h"
#include "proxy/server/ServerLocation.h"
#include "proxy/TerminalContext.h"
#include "proxy/MessageBatch.h"
#include "zrptpipc/cmd/message.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace proxy {

struct ConnectRequest {
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t transport = 1;  // 1 tcp, 2 romt, 3 websocket
    bool tls = false;             // websocket over TLS
    bool plain = false;           // the cipher list asks for no encryption
    std::string user;
    std::string session_id;       // a credential: never logged
    std::uint64_t limit_bits = 0xFFFFFFFFFFFFFFFFull;

    static ConnectRequest from(const zrptpipc::cmd::Message& start);
};

class Connector {
public:
    Connector(TerminalContext& context, ServerRoot& root, KnownHosts& known_hosts);
    ~Connector();

    void start(ConnectRequest request);
    bool working() const { return working_; }
    // The reason of the finished connect: 0 = connected.
    std::uint16_t result() const { return result_; }
    // Also ends a wait on an SSH server that the connect is in.
    void cancel();
    void join();

    static constexpr const char* kCipher = "aes128-ctr/vmac-aes/padding";

private:
    std::uint16_t run();
    std::uint16_t run_folder(const ServerLocation& where);
    // The same sequence against a real server over SSH.
    std::uint16_t run_ssh(const ServerLocation& where);
    // One connect event: its naming value, then the values `fill` adds.
    bool event(std::uint32_t naming, const std::function<bool(MessageBatch&)>& fill = {});
    // `strict`: a key other than the known one is refused without a question
    // (OpenSSH's rule for real servers, since an answer given by the client
    // on its own would let a server in the middle through).
    bool trust_host_key(const std::string& algorithm, const std::string& fingerprint, bool strict = false);
    void connection_negotiated();
    std::uint16_t refuse_authentication();

    TerminalContext& context_;
    ServerRoot& root_;
    KnownHosts& known_hosts_;
    ConnectRequest request_;
    std::thread thread_;
    std::atomic<bool> working_{false}, cancelled_{false};
    std::atomic<std::uint16_t> result_{0};
    std::mutex connecting_lock_;
    std::shared_ptr<SshConnection> connecting_;  // while run_ssh works
};

}  // namespace proxy
