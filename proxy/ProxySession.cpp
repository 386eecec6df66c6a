/*
 * Runs a client's session from process begin to process end. The thread in serve() reads a
 * message, handle() sorts it by kind and family, and the matching handler answers through
 * respond(), so requests are served one at a time. Work that takes long runs in the connector and
 * the operations: the client starts it, polls it with further requests and then fetches the
 * result. A second thread, started by the first connect, sends traffic statistics while connected.
 * Operations live in ops_ under ops_lock_, and callers copy the shared pointers out so that no
 * stop or join happens under that lock.
 */
#include "proxy/ProxySession.h"

#include "proxy/ListRawOperation.h"
#include "proxy/ProxyReasons.h"
#include "proxy/PwdOperation.h"
#include "proxy/ReceivedArgs.h"
#include "proxy/TransferOperation.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/cmd/message_io.h"
#include "zrptpipc/codes.h"
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace proxy {

namespace cmd = zrptpipc::cmd;

namespace {
// "/var/log/p.log" gives "/var/log", "/p.log" gives "/", and a bare "p.log" gives ".".
std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Any operation create command (they share family and command byte).
bool is_create(std::uint32_t id) {
    // The low 16 bits are ignored here; create_operation() tells the variants apart and refuses
    // those it does not know.
    return (id & 0xFFFF0000u) == (cmd::operation::create::transfer & 0xFFFF0000u);
}

// A relative XDG_DATA_HOME is ignored in favour of HOME. With neither usable the result is empty,
// and begin_terminal() then makes no folders.
std::string default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/zrp-terminal-proxy";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/zrp-terminal-proxy" : std::string();
}
}  // namespace

ProxySession::ProxySession(PipeSource::Source source, Channel::Writer writer, bool use_files)
    : source_(std::move(source)), channel_(std::move(writer)), context_(channel_, log_), use_files_(use_files) {
    // Both handles are the source: the session sends through its channel only.
    filter_ = zrptpipc::ipc_filter_create(0, &source_, &source_);
    // Lets code that holds only the context end the connection. It may run on another thread or
    // more than once; disconnect() acts only on the first call.
    context_.connection_lost = [this] { disconnect(); };
}

// The order matters: threads that use the channel, the context and the descriptors are stopped
// before those go away. The statistics thread goes first, then a pending connect is cancelled and
// the operations are shut down, and only then are the descriptors closed and the filter deleted.
ProxySession::~ProxySession() {
    {
        // Set under the lock so that the statistics thread either sees the flag before it waits or
        // is already waiting when the notify comes; otherwise the join could take another second.
        std::lock_guard<std::mutex> g(stats_lock_);
        stats_stop_ = true;
    }
    stats_wake_.notify_all();
    if (stats_.joinable()) stats_.join();
    channel_.close();
    if (connector_) connector_->cancel();
    channel_.wake();
    stop_operations(reason::kEndedUnexpectedly, true);
    connector_.reset();
    if (context_.session_fd >= 0) close(context_.session_fd);
    if (context_.records_fd >= 0) close(context_.records_fd);
    zrptpipc::ipc_filter_delete(filter_);
}

// ended_ is set inside handle(), after the answer to process end was sent, so the loop leaves
// without reading again.
bool ProxySession::serve() {
    if (!filter_) return false;
    while (!ended_) {
        source_.begin_message();
        cmd::Received in = cmd::receive_message(filter_, cmd::Peer::proxy);
        if (!in) {
            log_.info("pipe closed or malformed input: error " + std::to_string(in.error));
            return false;
        }
        handle(std::move(in.message));
    }
    return true;
}

// `fill` runs last, on a response that already has its result and operation id. If no response can
// be made, the request stays unanswered and only the log tells.
void ProxySession::respond(const Message& request, std::uint16_t result, const std::function<void(Message&)>& fill,
                           std::optional<std::uint16_t> op_id) {
    std::unique_ptr<Message> r = Message::response_to(request);
    if (!r) {
        log_.info("response could not be made (error " + std::to_string(platform::last_error()) + ")");
        return;
    }
    r->set_result(result);
    if (op_id) r->set_op_id(*op_id);
    if (fill) fill(*r);
    if (begun_ && context_.faults.take("bad-seq")) {
        log_.info("fault: wrong sequence number");
        r->set_sequence(static_cast<std::uint16_t>(r->sequence() + 1));
    }
    channel_.send(*r);
}

void ProxySession::respond_flag(const Message& request, std::string_view label, bool value) {
    respond(request, 0, [&](Message& r) { r.set_bool(label, value); });
}

// Only requests are answered. A response that channel_ does not accept is logged and dropped, and
// so is a data message.
void ProxySession::handle(std::unique_ptr<Message> message) {
    if (!message) return;
    switch (message->kind()) {
    case cmd::Kind::response:
        if (!channel_.deliver(message)) log_.info("unexpected response ignored");
        return;
    case cmd::Kind::request: handle_request(*message); return;
    default: log_.debug("data message from the client ignored"); return;
    }
}

void ProxySession::handle_request(const Message& m) {
    char line[96];
    std::snprintf(line, sizeof line, "request %08X seq %u term %u op %u", m.id(), m.sequence(), m.term_id(),
                  m.op_id());
    log_.debug(line);
    // Process begin opens the log and chooses the data folder, so nothing else is served before
    // it.
    if (!begun_ && m.id() != cmd::proc::begin) {
        respond(m, reason::kRefused);
        return;
    }
    switch (zrptpipc::family_of(m.id())) {
    case zrptpipc::family_proc: handle_process(m); break;
    case zrptpipc::family_term: handle_terminal(m); break;
    case zrptpipc::family_operation: handle_operation(m); break;
    default: respond(m, reason::kRefused); break;
    }
}

// A second begin fails the first test, is not an end either, and so falls through to the refusal.
void ProxySession::handle_process(const Message& m) {
    const ReceivedArgs args(m);
    if (m.id() == cmd::proc::begin && !begun_) {
        std::string log_path = use_files_ ? args.text("P1") : std::string();
        log_.open(log_path, static_cast<int>(args.u32("P2", ProxyLog::kNormal)));
        // The data folder follows the log: with "/a/b/p.log" the known hosts and records go to
        // "/a/b". An empty folder name means that nothing is kept on disk.
        data_dir_ = !use_files_ ? std::string() : log_path.empty() ? default_data_dir() : parent_of(log_path);
        begun_ = true;
        log_.info("process begin");
        respond(m, 0);
    } else if (m.id() == cmd::proc::end) {
        log_.info("process end");
        // Waiting here means that no operation is still working when the client reads the answer.
        stop_operations(reason::kEndedUnexpectedly, true);
        disconnect();
        respond(m, 0);
        ended_ = true;
    } else {
        respond(m, reason::kRefused);
    }
}

// The session has a single terminal, with id 1. known_hosts_ must exist before connector_, which
// is handed a reference to it.
void ProxySession::begin_terminal(const Message& m) {
    terminal_ = true;
    context_.term_id = 1;
    known_hosts_ = std::make_unique<KnownHosts>(data_dir_.empty() ? std::string() : data_dir_ + "/known_hosts");
    connector_ = std::make_unique<Connector>(context_, root_, *known_hosts_);
    context_.data_dir = data_dir_;
    if (!data_dir_.empty()) {
        // The results of both mkdir calls are ignored, since the folders usually exist already; a
        // real failure shows when the open below fails. Only the last path component is made, so
        // the parent must exist.
        mkdir(data_dir_.c_str(), 0700);
        std::string records = data_dir_ + "/records";
        mkdir(records.c_str(), 0700);
        // O_NOFOLLOW refuses a symbolic link in place of the records folder. records_path is set
        // only together with a valid descriptor.
        context_.records_fd = open(records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (context_.records_fd >= 0) context_.records_path = records;
    }
    log_.info("terminal created");
    respond(m, 0, [this](Message& r) { r.set_term_id(context_.term_id); });
}

void ProxySession::handle_terminal(const Message& m) {
    // Checked before the terminal id, which the client does not know yet. terminal_ is never
    // cleared, so another create is refused even after close or release.
    if (m.id() == cmd::term::create) {
        if (terminal_) respond(m, reason::kRefused);
        else begin_terminal(m);
        return;
    }
    if (!terminal_ || m.term_id() != context_.term_id) {
        respond(m, reason::kRefused);
        return;
    }
    const ReceivedArgs args(m);
    switch (m.id()) {
    case cmd::term::connect::ctco_start: {
        // The session folder is replaced by a connect: never under a running operation.
        if (connector_->working() || context_.connected || any_working()) {
            respond(m, reason::kRefused);
            return;
        }
        ConnectRequest request = ConnectRequest::from(m);
        // Read before `request` is moved into the connector, and set before the connect starts so
        // that its statistics carry the right kind.
        stat_kind_ = request.transport == 3 ? 32 : request.transport == 2 ? 64 : 128;
        // This only accepts the request; the client learns the outcome through ctco_is_working and
        // ctco_get_result.
        respond(m, 0);
        connector_->start(std::move(request));
        if (!stats_.joinable()) stats_ = std::thread([this] { statistics_loop(); });
        return;
    }
    case cmd::term::connect::ctco_is_working:
        respond_flag(m, "SW1", connector_->working());
        return;
    case cmd::term::connect::ctco_get_result:
        // While the connect runs, SR1 stays absent, so that the client cannot take an unfinished
        // result for a final one.
        if (connector_->working()) respond(m, 0);
        else respond(m, 0, [this](Message& r) { r.set_uint16("SR1", connector_->result()); });
        return;
    case cmd::term::modify::ctmd_bwlimit: {
        // BW2 wins when both are present; with neither, the limit stays as it is and the request
        // still succeeds.
        const char* label = args.present("BW2") ? "BW2" : args.present("BW1") ? "BW1" : nullptr;
        if (label) {
            // 8000000 bits/s become 1000000 bytes/s. The log shows the effective rate, so a server
            // limit of 500000 would be logged instead; 0 stands for unlimited.
            context_.limiter.set_rate(RateLimiter::from_bits(args.u64(label)));
            log_.info("speed limit " + std::to_string(context_.limiter.rate()) + " bytes/s");
        }
        respond(m, 0);
        return;
    }
    case cmd::term::ct_is_working:
        respond_flag(m, "TW1", connector_->working() || any_working());
        return;
    case cmd::term::abort:
        // Does not wait, so the answer comes at once; ct_is_working tells when the operations have
        // really ended.
        stop_operations(args.u16("TA1", reason::kUserAbort), false);
        respond(m, 0);
        return;
    case cmd::term::on_abort:
        stop_operations(args.u16("TOA1", reason::kUserAbort), false);
        respond(m, 0);
        return;
    case cmd::term::close:
    case cmd::term::release:
        // The operations are stopped and joined before disconnect(), which would otherwise give
        // those still working the reason kConnectionLost.
        connector_->cancel();
        channel_.wake();
        stop_operations(reason::kEndedUnexpectedly, true);
        disconnect();
        log_.info("terminal closed");
        respond(m, 0);
        return;
    default:
        respond(m, reason::kRefused);
    }
}

bool ProxySession::any_working() {
    std::lock_guard<std::mutex> g(ops_lock_);
    for (auto& [id, op] : ops_)
        if (op->is_working()) return true;
    return false;
}

// The returned pointer keeps the operation alive even after release has taken it out of the map.
std::shared_ptr<Operation> ProxySession::find(std::uint16_t op_id) {
    std::lock_guard<std::mutex> g(ops_lock_);
    auto it = ops_.find(op_id);
    return it == ops_.end() ? nullptr : it->second;
}

void ProxySession::create_operation(const Message& m) {
    if (!terminal_ || m.term_id() != context_.term_id || !context_.connected) {
        respond(m, reason::kRefused);
        return;
    }
    std::uint16_t id = next_op_id_;
    // Ids run from 1 to 65534 and then start at 1 again, so 0 and 65535 are never given out. A
    // create refused further down still uses up its id.
    next_op_id_ = next_op_id_ >= 65534 ? 1 : next_op_id_ + 1;
    const ReceivedArgs args(m);
    std::shared_ptr<Operation> op;
    if (m.id() == cmd::operation::create::listraw) {
        // Only the first path of L3 is listed; without one the operation gets an empty string.
        std::vector<std::string> paths = args.texts("L3");
        op = std::make_shared<ListRawOperation>(context_, id, paths.empty() ? std::string() : paths.front(),
                                                args.flag("L1"));
    } else if (m.id() == cmd::operation::create::pwd) {
        op = std::make_shared<PwdOperation>(context_, id);
    } else if (m.id() == cmd::operation::create::transfer && use_files_) {
        TransferRequest t;
        t.destination = args.text("T29");
        t.sources = args.texts("T32");
        t.record_path = args.text("T20");
        // When O18 is absent, the prefix TransferRequest starts with stays in force.
        if (args.present("O18")) t.part_prefix = args.text("O18");
        if (t.destination.empty() || t.destination.front() != '/') {
            respond(m, reason::kRefused);
            return;
        }
        // Counted now because `t` is moved away on the next line.
        const std::size_t sources = t.sources.size();
        op = std::make_shared<TransferOperation>(context_, id, std::move(t));
        log_.info("transfer created with " + std::to_string(sources) + " sources");
    } else {
        respond(m, reason::kRefused);
        return;
    }
    {
        std::lock_guard<std::mutex> g(ops_lock_);
        ops_[id] = op;
    }
    // The operation is only registered; it runs once the client sends start with this id.
    respond(m, 0, {}, id);
}

void ProxySession::handle_operation(const Message& m) {
    // A create names no existing operation, so it has to be handled before the lookup.
    if (is_create(m.id())) {
        create_operation(m);
        return;
    }
    auto op = terminal_ && m.term_id() == context_.term_id ? find(m.op_id()) : nullptr;
    if (!op) {
        respond(m, reason::kRefused);
        return;
    }
    const ReceivedArgs args(m);
    switch (m.id()) {
    case cmd::operation::start:
        // The connection is checked again because it may have been lost since the create.
        respond(m, context_.connected && op->start() ? 0 : reason::kRefused);
        return;
    case cmd::operation::is_working:
        respond_flag(m, "OW1", op->is_working());
        return;
    case cmd::operation::shutdown:
        shut_down(*op);
        respond(m, 0);
        return;
    case cmd::operation::get_result: {
        std::uint8_t exit_code;
        std::uint16_t reason;
        op->result(exit_code, reason);
        respond(m, 0, [&](Message& r) {
            r.set_uint8("OR1", exit_code);
            r.set_uint16("OR2", reason);
        });
        return;
    }
    case cmd::operation::abort:
    case cmd::operation::on_abort:
        op->stop(args.u16(m.id() == cmd::operation::abort ? "OA1" : "OOA1", reason::kUserAbort));
        wake_waiters();
        log_.info("operation stop requested");
        respond(m, 0);
        return;
    case cmd::operation::release: {
        {
            // Taken out of the map first, so any_working() no longer counts it; `op` keeps it
            // alive through the shutdown, which runs outside the lock.
            std::lock_guard<std::mutex> g(ops_lock_);
            ops_.erase(m.op_id());
        }
        shut_down(*op);
        respond(m, 0);
        return;
    }
    default:
        respond(m, reason::kRefused);
    }
}

// Works on a copy of the list. An operation thread that calls connection_lost comes back here for
// ops_lock_, so joining it under that lock would deadlock. Such a caller must also pass `wait` as
// false, or it would join itself.
void ProxySession::stop_operations(std::uint16_t reason, bool wait) {
    std::vector<std::shared_ptr<Operation>> ops;
    {
        std::lock_guard<std::mutex> g(ops_lock_);
        for (auto& [id, op] : ops_) ops.push_back(op);
    }
    // Everyone is told to stop before anyone is joined, so the operations wind down side by side.
    // Finished ones are left alone and keep their result.
    for (auto& op : ops)
        if (op->is_working()) op->stop(reason);
    wake_waiters();
    if (wait)
        for (auto& op : ops) op->shutdown();
}

void ProxySession::shut_down(Operation& op) {
    // As shutdown() would stop it, but with the waits woken before the join.
    if (op.is_working()) {
        op.stop(reason::kEndedUnexpectedly);
        // A transfer asleep in the limiter would otherwise hold up the join for as long as
        // kLongestWait, one second.
        wake_waiters();
    }
    op.shutdown();
}

// Call it after the stop is set: a waiter woken earlier finds no stop and goes back to sleep.
void ProxySession::wake_waiters() {
    context_.limiter.wake();
    channel_.wake();
}

// The exchange lets exactly one caller through when several notice the loss. Operations get their
// reason before the server closes, so that they do not report the errors the closing causes.
void ProxySession::disconnect() {
    if (context_.connected.exchange(false)) {
        log_.info("disconnected");
        stop_operations(reason::kConnectionLost, false);
        if (context_.server) context_.server->close();
    }
}

// The pair is sent, then received. Without a link of its own, what was read from the pipe counts
// as sent.
std::pair<std::uint64_t, std::uint64_t> ProxySession::counters() {
    if (context_.link_bytes) return context_.link_bytes();
    return {source_.bytes_read(), context_.bytes_received};
}

void ProxySession::statistics_loop() {
    std::uint64_t last_in = 0, last_out = 0;
    bool counting = false;  // the last values belong to the current connection
    std::unique_lock<std::mutex> g(stats_lock_);
    while (!stats_stop_) {
        // An early wake does no harm: each report holds the difference since the last one, so the
        // sums stay right.
        stats_wake_.wait_for(g, std::chrono::seconds(1));
        if (stats_stop_) break;
        if (!context_.connected) {
            counting = false;
            continue;
        }
        auto [out, in] = counters();
        if (!counting) {
            // A connection of its own counts from its start, the shared pipe from now.
            counting = true;
            // If the first look finds 5000 bytes received, a link of its own reports 5000, but the
            // shared pipe reports 0 and, at 7000, then 2000.
            last_in = context_.link_bytes ? 0 : in;
            last_out = context_.link_bytes ? 0 : out;
        }
        std::time_t t = std::time(nullptr);
        struct tm tm;
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        MessageBatch statistics(context_.term_id, 0);
        // With stat_kind_ 128 the first number is 0x06800000, with 32 it is 0x06200000. The chain
        // stops at the first field that does not fit, and an incomplete batch is not sent.
        const bool whole = statistics.add_uint32((6u << 24) | (stat_kind_ << 16)) &&
                           statistics.add_uint64(out - last_out) && statistics.add_uint64(in - last_in) &&
                           statistics.add_text(std::string(stamp));
        last_in = in;
        last_out = out;
        if (whole) channel_.send(statistics);
    }
}

}  // namespace proxy
