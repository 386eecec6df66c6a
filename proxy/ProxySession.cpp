#include "proxy/ProxySession.h"

#include "proxy/Commands.h"
#include "proxy/ListRawOperation.h"
#include "proxy/PwdOperation.h"
#include "proxy/TransferOperation.h"
#include "proxy/WireWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace proxy {

namespace {
std::string parent_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A response always carries its command's arguments, absent when there is no
// value: the client decodes every response by its command's argument list.
std::vector<WireArg> absent_response_args(std::uint32_t command) {
    auto absent = [](WireArg a) { a.absent = true; a.number = 0; return a; };
    switch (command) {
    case cmd::kConnectIsWorking:
    case cmd::kTermIsWorking:
    case cmd::kOpIsWorking: return {absent(WireArg::boolean(false))};
    case cmd::kConnectGetResult: return {absent(WireArg::u16(0))};
    case cmd::kOpGetResult: return {absent(WireArg::u8(0)), absent(WireArg::u16(0))};
    default: return {};
    }
}

std::string default_data_dir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/zrp-terminal-proxy";
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.local/share/zrp-terminal-proxy" : std::string();
}
}  // namespace

ProxySession::ProxySession(WireReader::Source source, Channel::Writer writer, bool use_files)
    : reader_(std::move(source)), channel_(std::move(writer)), context_(channel_, log_), use_files_(use_files) {
    context_.connection_lost = [this] { disconnect(); };
}

ProxySession::~ProxySession() {
    {
        std::lock_guard<std::mutex> g(stats_lock_);
        stats_stop_ = true;
    }
    stats_wake_.notify_all();
    if (stats_.joinable()) stats_.join();
    channel_.close();
    if (connector_) connector_->cancel();
    stop_operations(reason::kEndedUnexpectedly, true);
    connector_.reset();
    if (context_.session_fd >= 0) close(context_.session_fd);
    if (context_.records_fd >= 0) close(context_.records_fd);
}

bool ProxySession::serve() {
    WireMessage m;
    while (!ended_) {
        if (!reader_.read(m)) {
            log_.info("pipe closed or malformed input: " + reader_.error());
            return false;
        }
        handle(m);
    }
    return true;
}

void ProxySession::respond(const WireMessage& request, std::uint16_t result, std::vector<WireArg> args,
                           std::uint16_t op_id_override) {
    WireMessage r;
    r.kind = kResponse;
    r.command = request.command;
    r.sequence = request.sequence;
    r.result = result;
    r.term_id = request.term_id;
    r.op_id = op_id_override != 0xFFFF ? op_id_override : request.op_id;
    r.args = args.empty() ? absent_response_args(request.command) : std::move(args);
    if (begun_ && context_.faults.take("bad-seq")) {
        log_.info("fault: wrong sequence number");
        r.sequence = static_cast<std::uint16_t>(r.sequence + 1);
    }
    channel_.send_message(r);
}

void ProxySession::handle(const WireMessage& m) {
    if (m.kind == kResponse) {
        if (!channel_.deliver(m)) log_.info("unexpected response ignored");
        return;
    }
    if (m.kind != kRequest) {
        log_.debug("data message from the client ignored");
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "request %08X seq %u term %u op %u", m.command, m.sequence, m.term_id, m.op_id);
    log_.debug(line);
    if (!begun_ && m.command != cmd::kProcBegin) {
        respond(m, reason::kRefused);
        return;
    }
    switch (m.family()) {
    case 0x03: handle_process(m); break;
    case 0x01: handle_terminal(m); break;
    case 0x02: handle_operation(m); break;
    default: respond(m, reason::kRefused); break;
    }
}

void ProxySession::handle_process(const WireMessage& m) {
    if (m.command == cmd::kProcBegin && !begun_) {
        std::string log_path = use_files_ ? to_utf8(m.text(1)) : std::string();
        log_.open(log_path, static_cast<int>(m.value(2, ProxyLog::kNormal)));
        data_dir_ = !use_files_ ? std::string() : log_path.empty() ? default_data_dir() : parent_of(log_path);
        begun_ = true;
        log_.info("process begin");
        respond(m, 0);
    } else if (m.command == cmd::kProcEnd) {
        log_.info("process end");
        stop_operations(reason::kEndedUnexpectedly, true);
        disconnect();
        respond(m, 0);
        ended_ = true;
    } else {
        respond(m, reason::kRefused);
    }
}

void ProxySession::begin_terminal(const WireMessage& m) {
    terminal_ = true;
    context_.term_id = 1;
    known_hosts_ = std::make_unique<KnownHosts>(data_dir_.empty() ? std::string() : data_dir_ + "/known_hosts");
    connector_ = std::make_unique<Connector>(context_, root_, *known_hosts_);
    if (!data_dir_.empty()) {
        mkdir(data_dir_.c_str(), 0700);
        std::string records = data_dir_ + "/records";
        mkdir(records.c_str(), 0700);
        context_.records_fd = open(records.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (context_.records_fd >= 0) context_.records_path = records;
    }
    log_.info("terminal created");
    WireMessage r = m;
    r.term_id = context_.term_id;
    respond(r, 0);
}

void ProxySession::handle_terminal(const WireMessage& m) {
    if (m.command == cmd::kTermCreate) {
        if (terminal_) respond(m, reason::kRefused);
        else begin_terminal(m);
        return;
    }
    if (!terminal_ || m.term_id != context_.term_id) {
        respond(m, reason::kRefused);
        return;
    }
    switch (m.command) {
    case cmd::kConnectStart: {
        // The session folder is replaced by a connect: never under a running operation.
        if (connector_->working() || context_.connected || any_working()) {
            respond(m, reason::kRefused);
            return;
        }
        ConnectRequest request = ConnectRequest::from(m);
        stat_kind_ = request.transport == 3 ? 32 : request.transport == 2 ? 64 : 128;
        respond(m, 0);
        connector_->start(std::move(request));
        if (!stats_.joinable()) stats_ = std::thread([this] { statistics_loop(); });
        return;
    }
    case cmd::kConnectIsWorking:
        respond(m, 0, {WireArg::boolean(connector_->working())});
        return;
    case cmd::kConnectGetResult:
        if (connector_->working()) respond(m, 0);
        else respond(m, 0, {WireArg::u16(connector_->result())});
        return;
    case cmd::kBandwidthLimit: {
        const WireArg* bits = m.present(2) ? m.present(2) : m.present(1);
        if (bits) {
            context_.limiter.set_rate(RateLimiter::from_bits(bits->number));
            log_.info("speed limit " + std::to_string(context_.limiter.rate()) + " bytes/s");
        }
        respond(m, 0);
        return;
    }
    case cmd::kTermIsWorking:
        respond(m, 0, {WireArg::boolean(connector_->working() || any_working())});
        return;
    case cmd::kTermAbort:
    case cmd::kTermOnAbort:
        stop_operations(static_cast<std::uint16_t>(m.value(1, reason::kUserAbort)), false);
        respond(m, 0);
        return;
    case cmd::kTermClose:
    case cmd::kTermRelease:
        connector_->cancel();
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

std::shared_ptr<Operation> ProxySession::find(std::uint16_t op_id) {
    std::lock_guard<std::mutex> g(ops_lock_);
    auto it = ops_.find(op_id);
    return it == ops_.end() ? nullptr : it->second;
}

void ProxySession::create_operation(const WireMessage& m) {
    if (!terminal_ || m.term_id != context_.term_id || !context_.connected) {
        respond(m, reason::kRefused);
        return;
    }
    std::uint16_t id = next_op_id_;
    next_op_id_ = next_op_id_ >= 65534 ? 1 : next_op_id_ + 1;
    std::shared_ptr<Operation> op;
    if (m.command == cmd::kCreateListRaw) {
        const WireArg* paths = m.args.size() >= 33 ? &m.args[32] : nullptr;
        std::string path = paths && !paths->texts.empty() ? to_utf8(paths->texts[0]) : std::string();
        op = std::make_shared<ListRawOperation>(context_, id, path, m.flag(31));
    } else if (m.command == cmd::kCreatePwd) {
        op = std::make_shared<PwdOperation>(context_, id);
    } else if (m.command == cmd::kCreateTransfer && use_files_) {
        TransferRequest t;
        t.destination = to_utf8(m.text(59));
        if (m.args.size() >= 62)
            for (const auto& s : m.args[61].texts) t.sources.push_back(to_utf8(s));
        t.record_path = to_utf8(m.text(50));
        if (m.present(18)) t.part_prefix = to_utf8(m.text(18));
        if (t.destination.empty() || t.destination.front() != '/') {
            respond(m, reason::kRefused);
            return;
        }
        op = std::make_shared<TransferOperation>(context_, id, std::move(t));
        log_.info("transfer created with " + std::to_string(m.args.size() >= 62 ? m.args[61].texts.size() : 0) +
                  " sources");
    } else {
        respond(m, reason::kRefused);
        return;
    }
    {
        std::lock_guard<std::mutex> g(ops_lock_);
        ops_[id] = op;
    }
    respond(m, 0, {}, id);
}

void ProxySession::handle_operation(const WireMessage& m) {
    if ((m.command & 0xFFFF0000) == 0x02010000) {
        create_operation(m);
        return;
    }
    auto op = terminal_ && m.term_id == context_.term_id ? find(m.op_id) : nullptr;
    if (!op) {
        respond(m, reason::kRefused);
        return;
    }
    switch (m.command) {
    case cmd::kOpStart:
        respond(m, context_.connected && op->start() ? 0 : reason::kRefused);
        return;
    case cmd::kOpIsWorking:
        respond(m, 0, {WireArg::boolean(op->is_working())});
        return;
    case cmd::kOpShutdown:
        op->shutdown();
        respond(m, 0);
        return;
    case cmd::kOpGetResult: {
        std::uint8_t exit_code;
        std::uint16_t reason;
        op->result(exit_code, reason);
        respond(m, 0, {WireArg::u8(exit_code), WireArg::u16(reason)});
        return;
    }
    case cmd::kOpAbort:
    case cmd::kOpOnAbort:
        op->stop(static_cast<std::uint16_t>(m.value(1, reason::kUserAbort)));
        log_.info("operation stop requested");
        respond(m, 0);
        return;
    case cmd::kOpRelease: {
        {
            std::lock_guard<std::mutex> g(ops_lock_);
            ops_.erase(m.op_id);
        }
        op->shutdown();
        respond(m, 0);
        return;
    }
    default:
        respond(m, reason::kRefused);
    }
}

void ProxySession::stop_operations(std::uint16_t reason, bool wait) {
    std::vector<std::shared_ptr<Operation>> ops;
    {
        std::lock_guard<std::mutex> g(ops_lock_);
        for (auto& [id, op] : ops_) ops.push_back(op);
    }
    for (auto& op : ops)
        if (op->is_working()) op->stop(reason);
    if (wait)
        for (auto& op : ops) op->shutdown();
}

void ProxySession::disconnect() {
    if (context_.connected.exchange(false)) {
        log_.info("disconnected");
        stop_operations(reason::kConnectionLost, false);
    }
}

void ProxySession::statistics_loop() {
    std::uint64_t last_in = context_.bytes_received, last_out = reader_.bytes_read();
    std::unique_lock<std::mutex> g(stats_lock_);
    while (!stats_stop_) {
        stats_wake_.wait_for(g, std::chrono::seconds(1));
        if (stats_stop_) break;
        std::uint64_t in = context_.bytes_received, out = reader_.bytes_read();
        if (!context_.connected) {
            last_in = in;
            last_out = out;
            continue;
        }
        std::time_t t = std::time(nullptr);
        struct tm tm;
        gmtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        std::string msg = WireWriter::data(context_.term_id, 0, WireArg::u32((6u << 24) | (stat_kind_ << 16)));
        msg += WireWriter::data(context_.term_id, 0, WireArg::u64(out - last_out));
        msg += WireWriter::data(context_.term_id, 0, WireArg::u64(in - last_in));
        msg += WireWriter::data(context_.term_id, 0, WireArg::str(from_utf8(stamp)));
        last_in = in;
        last_out = out;
        channel_.send(msg);
    }
}

}  // namespace proxy
