// Serves one client on the pipe: reads every message, answers each request
// with one response in order, routes confirmation answers back to the thread
// that asked, and runs the terminal with its operations.
#pragma once

#include "proxy/Channel.h"
#include "proxy/Connector.h"
#include "proxy/KnownHosts.h"
#include "proxy/Operation.h"
#include "proxy/ProxyLog.h"
#include "proxy/ServerRoot.h"
#include "proxy/PipeSource.h"
#include "proxy/TerminalContext.h"
#include "zrptpipc/_win32/io.h"
#include "zrptpipc/cmd/message.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace proxy {

class ProxySession {
public:
    // `use_files` false keeps the session off the disk (no log, known hosts
    // or records), for fuzzing the receiving side.
    ProxySession(PipeSource::Source source, Channel::Writer writer, bool use_files = true);
    ~ProxySession();

    // Serves until the client sent process end (true) or the pipe closed or
    // carried a malformed message (false).
    bool serve();

    // Handles one received message (public for the fuzz entry point).
    void handle(std::unique_ptr<zrptpipc::cmd::Message> message);
    bool ended() const { return ended_; }

private:
    using Message = zrptpipc::cmd::Message;
    // Answers `request` with `result`; `fill` sets the response's arguments
    // (every other argument goes absent, as the client decodes them all).
    void respond(const Message& request, std::uint16_t result, const std::function<void(Message&)>& fill = {},
                 std::optional<std::uint16_t> op_id = std::nullopt);
    void respond_flag(const Message& request, std::string_view label, bool value);
    void handle_request(const Message& m);
    void handle_process(const Message& m);
    void handle_terminal(const Message& m);
    void handle_operation(const Message& m);
    void create_operation(const Message& m);
    std::shared_ptr<Operation> find(std::uint16_t op_id);
    bool any_working();
    void stop_operations(std::uint16_t reason, bool wait);
    void shut_down(Operation& op);
    // After a stop or a cancel: the transfers waiting for the speed limit
    // and the questions waiting for the client look at it now.
    void wake_waiters();
    void disconnect();
    void statistics_loop();
    // Bytes sent and received so far, as the statistics count them.
    std::pair<std::uint64_t, std::uint64_t> counters();
    void begin_terminal(const Message& m);

    PipeSource source_;
    zrptpipc::ipc_filter* filter_ = nullptr;  // the receiving side; the channel sends
    Channel channel_;
    ProxyLog log_;
    TerminalContext context_;
    ServerRoot root_;
    std::unique_ptr<KnownHosts> known_hosts_;
    std::unique_ptr<Connector> connector_;
    std::mutex ops_lock_;
    std::map<std::uint16_t, std::shared_ptr<Operation>> ops_;
    std::uint16_t next_op_id_ = 1;
    bool begun_ = false, ended_ = false, terminal_ = false;
    std::string data_dir_;
    std::uint32_t stat_kind_ = 128;
    bool use_files_ = true;

    std::thread stats_;
    std::mutex stats_lock_;
    std::condition_variable stats_wake_;
    bool stats_stop_ = false;
};

}  // namespace proxy
