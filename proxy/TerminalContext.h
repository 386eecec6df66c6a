// What the operations of one terminal share: the pipe, the log, the session
// folder, the server's settings and faults, the speed limit and the counters
// that feed the statistics.
#pragma once

#include "proxy/Channel.h"
#include "proxy/Faults.h"
#include "proxy/ProxyLog.h"
#include "proxy/RateLimiter.h"
#include "proxy/ServerRoot.h"
#include "proxy/server/Server.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace proxy {

struct TerminalContext {
    TerminalContext(Channel& c, ProxyLog& l) : channel(c), log(l) {}
    Channel& channel;
    ProxyLog& log;
    std::uint16_t term_id = 1;
    int session_fd = -1;          // owned by the session
    std::shared_ptr<Server> server;  // what the operations read; set by a connect
    Flavour flavour = Flavour::Unix;
    RateLimiter limiter;
    Faults faults;
    std::string data_dir;         // the proxy's own folder (log, known_hosts, records, own host keys)
    int records_fd = -1;          // owned by the session; -1 = no records
    std::string records_path;
    std::atomic<bool> connected{false};
    std::atomic<std::uint64_t> bytes_received{0};  // file bytes in from the server
    std::atomic<std::uint64_t> bytes_total{0};     // for the byte-triggered faults
    std::function<void()> connection_lost;         // drop fault, or the server's connection ended
    // Bytes sent and received on the server connection, when there is one of
    // its own (SSH); the statistics count those instead of the pipe and file bytes.
    std::function<std::pair<std::uint64_t, std::uint64_t>()> link_bytes;
};

}  // namespace proxy
