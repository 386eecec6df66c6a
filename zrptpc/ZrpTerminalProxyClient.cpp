/*
 * Drives a separate terminal proxy process over a pipe and offers connecting, listing and
 * transfers on top of it. A factory call starts the proxy or takes a ready stream, makes the begin
 * exchange directly on the filter, then gives the filter to a handler whose threads carry the
 * later commands and events. connect() sends the settings and polls for the outcome, woken early
 * by events that raise a progress counter. Ending goes from closing the terminal through the end
 * exchange, the pipe and the joining of threads to the release of the filter; done flags let the
 * destructor finish what a quiet teardown left.
 */
#include "zrptpc/ZrpTerminalProxyClient.h"

#include "fs/base/VtfsConnectionHandler.h"
#include "fs/base/VtfsFailure.h"
#include "fs/base/VtfsSessionHandler.h"
#include "fs/base/VtfsTransferHandler.h"
#include "fs/base/VtfsZrpDateTime.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "fs/base/VtfsZrpTransferOptions.h"
#include "platform/pipe.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClientCommandExchange.h"
#include "zrptpc/ZrpTerminalProxyClientEndpoint.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientListRaw.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"
#include "zrptpc/ZrpTerminalProxyClientStart.h"
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"
#include "zrptpipc/cmd/cmd.h"
#include "zrptpipc/diag.h"
#include "zrptpipc/zrptpipc.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <thread>

namespace zrptpc {

namespace cmd = zrptpipc::cmd;

namespace {

// The longest wait between two connect checks. The proxy reports every step
// of the connect as an event, and each one ends the wait at once; only a
// connect that fails without a further event waits this long.
constexpr auto kConnectPoll = std::chrono::milliseconds(64);
// The proxy answers "working" for a moment after its last event (it logs
// first): the checks after that event follow at 1, 2, 4, ... ms.
constexpr auto kAfterFinalEvent = std::chrono::milliseconds(1);
// How long connect() waits for the connection handler to say that it is ready for the final
// report. When the time is over, on_finished() is called all the same.
constexpr auto kFinishReadyWait = std::chrono::milliseconds(500);
// How long the end of a connect waits for a handler call still running
// (a question to the user is released by the end listeners).
constexpr auto kHandlerReleaseWait = std::chrono::seconds(2);
// Used for the quiet close, the quiet end exchange and the wait for the sender's queue. Each step
// takes its own limit, so in one teardown the waits can add up to several seconds.
constexpr std::int32_t kQuietTimeoutMs = 1000;

using Exchange = ZrpTerminalProxyClientCommandExchange;

// The log line of each step of a command exchange, in the order of
// Exchange::Step; null where a command logs nothing for the step.
using StepLines = const char* const[6];
// All six entries are filled, and create_term() relies on that: it prints the line without a null
// test. An entry changed to null here needs such a test there.
constexpr StepLines kCreateTermLines = {"skipped [gen_cmdseq_failed].", "skipped [push_cmdseq_failed].",
                                        "cmdreq pushed.",                "skipped [next_cmdseq_failed].",
                                        "cmdresp received.",             "skipped [resp_code_not_zero]."};
// The null entries belong to the steps that went well; close_term() and the end exchange skip a
// null line before they log.
constexpr StepLines kCloseTermLines = {"skipped [gen_cmdseq_failed].", "skipped [push_cmdreq_failed].", nullptr,
                                       "skipped [next_cmdreq_failed].", nullptr, "skipped [resp_code_not_zero]."};
constexpr StepLines kEndTermLines = {"skipped [gen_cmdseq_failed].",  "skipped [send_cmdreq_proc_end].", nullptr,
                                     "skipped [recv_cmdresp_failed].", nullptr, "skipped [resp_code_not_zero]."};
// Failures of the first two steps and a refusal by the proxy have no line here. They surface
// through throw_on_failure() in run_term_command().
constexpr StepLines kTermCommandLines = {nullptr, nullptr, "cmdreq pushed.", "next_cmdresp failed.",
                                         "cmdresp received.", nullptr};

// The step's numeric value is the index, so Exchange::Step must stay within 0 to 5 and in the
// order of the tables. A new step needs a larger StepLines and a new entry in each table. The
// result may be null.
const char* step_line(Exchange::Step step, const StepLines& lines)
{
    return lines[static_cast<int>(step)];
}

// Plain decimal digits without the locale's grouping, so that a PID such as 12345 can be copied
// from the message as it stands.
std::u16string number(std::uint64_t value)
{
    return QString::number(value).toStdU16String();
}

// Written to be appended to a sentence, hence the leading blank. Error 5 and PID 4242 give " (5)."
// and, on the next line, the advice with 4242 in place of %1.
std::u16string kill_hint(std::uint32_t error, pid_t pid)
{
    return u" (" + number(error) + u").\n" +
           zrptpc::translated(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient",
                                                "You should terminate a process with a PID as %1 by yourself if it "
                                                "is alive."),
                              number(static_cast<std::uint64_t>(pid)));
}

// Every failure to bring the proxy up: the common heading, then what failed.
std::u16string create_failed(const char* what)
{
    return zrptpc::translated(
               QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating a terminal proxy for ZRP protocol was failed.")) +
           u"\n" + zrptpc::translated(what);
}

// Codec lines at debug level go nowhere; every other level reaches the log.
void codec_print_nothing(const wchar_t*, std::uint32_t, const wchar_t*) {}

// The two byte arrays are named variables because constData() points into them; they have to live
// until log_debug() has formatted the line.
void codec_print(const wchar_t* module, std::uint32_t line, const wchar_t* message)
{
    const QByteArray m = QString::fromWCharArray(module).toLocal8Bit();
    const QByteArray t = QString::fromWCharArray(message).toLocal8Bit();
    log_debug("%s:L%d:%s", m.constData(), static_cast<int>(line), t.constData());
}

// setup() hands out the address of this table, which stays valid for the whole run because the
// table has static lifetime. The position of an entry selects the printer, and the second one is
// the silent one.
const zrptpipc::print_table kCodecPrintTable{{codec_print, codec_print_nothing, codec_print, codec_print, codec_print,
                                              codec_print, codec_print, codec_print}};

// The speed limit travels in bits per second; all ones means no limit.
std::uint64_t bits_per_second(std::uint64_t bytes)
{
    // 1000 bytes become 8000 bits. 0 means no limit and gives all ones, as does a value above the
    // bound. The bound keeps the product from overflowing: the largest accepted value gives
    // 0x7FFFFFFFFFFFFFF0, which still fits a signed 64-bit number.
    return bytes >= 1 && bytes <= 0x0FFFFFFFFFFFFFFEull ? bytes * 8 : 0xFFFFFFFFFFFFFFFFull;
}

}  // namespace

// Only takes its arguments; process, pipe and threads come up in setup(), where finish_create()
// can undo a failure part way. The configuration and the session handler are raw pointers that are
// not deleted here. They have to outlive the client, since calls from the handler's threads use
// them.
ZrpTerminalProxyClient::ZrpTerminalProxyClient(const std::u16string& proxy_path,
                                               const std::u16string& application_name,
                                               const std::u16string& product_tag,
                                               fs::VtfsZrpSessionConfiguration* configuration,
                                               VtfsSessionHandler* session_handler)
    : proxy_path_(proxy_path),
      application_name_(application_name),
      product_tag_(product_tag),
      configuration_(configuration),
      session_handler_(session_handler)
{
}

// In this form there is no start object: the wait for the pipe has no cancel event, and the PID is
// reported to nobody outside.
std::unique_ptr<ZrpTerminalProxyClient> ZrpTerminalProxyClient::create(const std::u16string& proxy_path,
                                                                       const std::u16string& application_name,
                                                                       const std::u16string& product_tag,
                                                                       fs::VtfsZrpSessionConfiguration* configuration,
                                                                       VtfsSessionHandler* session_handler)
{
    std::unique_ptr<ZrpTerminalProxyClient> client(
        new ZrpTerminalProxyClient(proxy_path, application_name, product_tag, configuration, session_handler));
    return finish_create(std::move(client));
}

std::unique_ptr<ZrpTerminalProxyClient> ZrpTerminalProxyClient::create(
    const std::u16string& proxy_path, const std::u16string& application_name, const std::u16string& product_tag,
    fs::VtfsZrpSessionConfiguration* configuration, VtfsSessionHandler* session_handler,
    const std::shared_ptr<ZrpTerminalProxyClientStart>& start)
{
    std::unique_ptr<ZrpTerminalProxyClient> client(
        new ZrpTerminalProxyClient(proxy_path, application_name, product_tag, configuration, session_handler));
    // Has to be set before finish_create(): setup_ipc_filter() passes the PID to it and waits on
    // its event, and the cancel check after setup() reads it.
    client->start_ = start;
    return finish_create(std::move(client));
}

std::unique_ptr<ZrpTerminalProxyClient> ZrpTerminalProxyClient::create_on_stream(
    std::unique_ptr<platform::PipeStream> stream, pid_t peer_pid, const std::u16string& product_tag,
    fs::VtfsZrpSessionConfiguration* configuration, VtfsSessionHandler* session_handler)
{
    // Path and application name stay empty because no process is started. spawned_pid_ is not set
    // either, so a failure does not kill the peer, and kill_link() shuts the stream instead.
    std::unique_ptr<ZrpTerminalProxyClient> client(
        new ZrpTerminalProxyClient(std::u16string(), std::u16string(), product_tag, configuration, session_handler));
    client->pending_stream_ = std::move(stream);
    // Serves the filter and the hint in an error text; it does not make the peer a process of
    // ours.
    client->pending_pid_ = peer_pid;
    return finish_create(std::move(client));
}

std::unique_ptr<ZrpTerminalProxyClient> ZrpTerminalProxyClient::finish_create(
    std::unique_ptr<ZrpTerminalProxyClient> client)
{
    log_debug("vtfs::zrptpc::term::create ...");
    try {
        client->setup();
        // A cancel can also come after the pipe has opened, when nothing waits on the event any
        // more. It is turned into a failure here, so that it takes the same way out as the others.
        if (client->start_ && client->start_->cancelled())
            fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Cancelled.")));
    } catch (...) {
        // A proxy that we started but cannot use would only linger: it goes
        // first, so that the teardown below does not wait for its answers.
        if (client->spawned_pid_ > 0 && platform::kill_detached(client->spawned_pid_))
            log_debug("vtfs::zrptpc::term::create proxy killed (pid %d).", static_cast<int>(client->spawned_pid_));
        // The quiet pass closes the terminal but leaves a handler's threads running. The reset()
        // that follows runs the destructor, whose teardown(true) joins them and releases the rest.
        // Without a handler, this first pass already releases everything.
        client->teardown(false);
        client.reset();
        log_debug("vtfs::zrptpc::term::create skipped [exception].");
        throw;
    }
    log_debug("vtfs::zrptpc::term::create done.");
    return client;
}

ZrpTerminalProxyClient::~ZrpTerminalProxyClient()
{
    // The handler's threads call back into this object, so they are joined before its members go.
    // The handler itself is deleted last, after the filter it worked on has been released.
    teardown(true);
    handler_.reset();
}

// ---- bring-up --------------------------------------------------------------------

void ZrpTerminalProxyClient::setup()
{
    log_debug("vtfs::zrptpc::term::setup ...");
    // The order of the steps matters: the library first, then the pipe and its filter, the begin
    // exchange while this thread has the filter to itself, then the handler, and at last the
    // terminal, whose exchange needs the handler.
    if (zrptpipc::startup() != 0) {
        log_debug("vtfs::zrptpc::term::setup skipped [zrptpipc_startup_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Starting up the library to access to ZRP terminal proxy was failed.")));
    }
    // Noted at once, because teardown() calls cleanup() only when this is set. A failure in a
    // later step therefore still gives the library back, and a failed startup does not.
    ipc_started_ = true;
    // The trace switch is set in both cases, as it belongs to the library and not to this client:
    // an earlier client may have left it on.
    if (configuration_ != nullptr && configuration_->trace_switch_3()) {
        zrptpipc::install_print_table(&kCodecPrintTable);
        zrptpipc::trace_switch_on();
    } else {
        zrptpipc::trace_switch_off();
    }
    setup_ipc_filter();
    // Runs before the handler exists, because it reads the answer from the filter on this thread.
    // With a receiver at work, the two would compete for the same bytes.
    if (!begin_term()) {
        log_debug("vtfs::zrptpc::term::setup skipped [begin_termnal_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Starting sequence with the ZRP terminal proxy was failed.")));
    }
    // An empty name takes the locale from the environment. The setting holds for the whole
    // process, not just for this client.
    std::setlocale(LC_ALL, "");
    // The handler gets the filter and this object as the target of its callbacks. From here on a
    // command goes through the handler, and callbacks can arrive on other threads.
    handler_.reset(ZrpTerminalProxyClientHandler::create(filter_, this));
    if (!handler_) {
        log_debug("vtfs::zrptpc::term::setup skipped [handler_creation_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating the ZRP terminal proxy handler was failed.")));
    }
    if (!create_term()) {
        log_debug("vtfs::zrptpc::term::setup skipped [create_termnal_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating sequence with the ZRP terminal proxy was failed.")));
    }
    log_debug("vtfs::zrptpc::term::setup done.");
}

void ZrpTerminalProxyClient::setup_ipc_filter()
{
    log_debug("vtfs::zrptpc::term::setup_ipc_filter ...");
    // A client made on a ready stream skips the start of a process and goes straight to the
    // filter. The stream is moved out, so it is used once.
    if (pending_stream_) {
        wrap_stream(std::move(pending_stream_), pending_pid_);
        return;
    }
    const std::string path = utf8(proxy_path_);
    const pid_t pid = platform::spawn_detached(path, {"--app-name=" + utf8(application_name_)});
    if (pid < 0) {
        // Read before the logging and the translation, since library code run in between could
        // replace the error.
        const std::uint32_t error = platform::last_error();
        log_debug("vtfs::zrptpc::term::setup_ipc_filter skipped [proc_creation_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Create process failed")) + u" (" + number(error) +
             u").");
    }
    // Kept before the wait for the pipe: if that wait fails, finish_create() finds the PID here
    // and can end the process.
    spawned_pid_ = pid;
    if (start_)
        start_->set_pid(pid);
    // Woken by the socket's creation, the proxy's end or a cancel; a proxy
    // that has already ended will never open its pipe.
    std::unique_ptr<platform::PipeStream> stream =
        platform::connect_pipe_on_event(pid, std::chrono::seconds(30), start_ ? &start_->event() : nullptr);
    // The wait ends without a stream when 30 seconds pass, when the proxy ends or on a cancel; the
    // message is the same for them. The PID is added because the process may still be there at
    // this point.
    if (!stream) {
        const std::uint32_t error = platform::last_error();
        log_debug("vtfs::zrptpc::term::setup_ipc_filter skipped [pipe_open_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Pipe open failed")) + kill_hint(error, pid));
    }
    wrap_stream(std::move(stream), pid);
}

void ZrpTerminalProxyClient::wrap_stream(std::unique_ptr<platform::PipeStream> stream, pid_t pid)
{
    // The stream becomes a member first, because the endpoint is built on it and the filter on the
    // endpoint. teardown() releases the three in the opposite order.
    stream_ = std::move(stream);
    // When memory runs out, nothrow gives a null endpoint and filter_ stays null. Both failures
    // then end in the one check below.
    endpoint_.reset(new (std::nothrow) ZrpTerminalProxyClientEndpoint(*stream_));
    if (endpoint_)
        filter_ = zrptpipc::ipc_filter_create(static_cast<std::uint32_t>(pid), endpoint_.get(), endpoint_.get());
    if (filter_ == nullptr) {
        const std::uint32_t error = platform::last_error();
        log_debug("vtfs::zrptpc::term::setup_ipc_filter skipped [filter_creation_failed].");
        fail(create_failed(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating a ZRPTPIPC filter on the pipe was failed")) +
             kill_hint(error, pid));
    }
    log_debug("vtfs::zrptpc::term::setup_ipc_filter done (%p).", static_cast<void*>(filter_));
}

namespace {

// One synchronous exchange of a process command on the filter, while no
// other thread reads or writes it.
bool exchange_on_filter(zrptpipc::ipc_filter* filter, cmd::Message& request, std::uint8_t expected_command,
                        const char* name, const char* const reasons[])
{
    // reasons: send_header, send_body, send_footer, recv_header, type, ind, sub_ind, create_resp, recv_resp,
    // recv_footer, resp_code, resp_header
    auto skipped = [&](int i) {
        // The index picks the caller's word for the failed step, so begin_term() and
        // end_term_on_filter() each pass a list of twelve entries in the order given above.
        log_debug("vtfs::zrptpc::term::%s skipped [%s].", name, reasons[i]);
        return false;
    };
    // The sequence number is taken before the header is opened. If it fails, the || stops there
    // and nothing has been written yet.
    if (request.take_sequence(filter) != 0 || zrptpipc::send_begin(filter, zrptpipc::kind_cmdreq) != 0)
        return skipped(0);
    if (cmd::encode(filter, request) != 0)
        return skipped(1);
    // The flush is part of sending: the answer is awaited next on the same thread, so nothing
    // later would push out a request still held back.
    if (zrptpipc::send_end(filter) != 0 || !ZrpTerminalProxyClientEndpoint::flush_filter(filter))
        return skipped(2);
    std::uint8_t kind = 0;
    if (zrptpipc::recv_begin(filter, &kind) != 0)
        return skipped(3);
    // The answer to this request is the one message accepted here. Anything else ends the exchange
    // and is not put aside for later.
    if (kind != zrptpipc::kind_cmdresp)
        return skipped(4);
    zrptpipc::cmdresp_header header{};
    // Uses the last entry of the list, so the indexes do not rise evenly from check to check. Keep
    // that in mind when a reason is added.
    if (zrptpipc::recv_cmdresp_header(filter, &header) != 0)
        return skipped(11);
    // Family and command are compared before a response object is made from the id, so an answer
    // to some other command is turned away before its body is decoded.
    if (zrptpipc::family_of(header.cmd_id) != zrptpipc::family_proc)
        return skipped(5);
    if (zrptpipc::command_of(header.cmd_id) != expected_command)
        return skipped(6);
    std::unique_ptr<cmd::Message> response = cmd::Message::response(header.cmd_id);
    if (!response)
        return skipped(7);
    if (cmd::decode(filter, *response, &header) != 0)
        return skipped(8);
    if (zrptpipc::recv_end(filter) != 0)
        return skipped(9);
    // The proxy's verdict is looked at after recv_end(), so that a refused request has its answer
    // read to the end as well and leaves no rest in the pipe.
    if (response->result() != 0)
        return skipped(10);
    return true;
}

}  // namespace

bool ZrpTerminalProxyClient::begin_term()
{
    log_debug("vtfs::zrptpc::term::begin_term ...");
    // The begin exchange is made once per client. The flag is set before the attempt, not after
    // its success, because shutdown_term() uses it to tell whether the proxy has been spoken to at
    // all.
    if (begin_performed_)
        return false;
    begin_performed_ = true;
    std::unique_ptr<cmd::Message> request = cmd::Message::request(cmd::proc::begin);
    if (!request) {
        log_debug("vtfs::zrptpc::term::begin_term skipped [create_cmdreq_proc_begin].");
        return false;
    }
    // Without a configuration the request goes out with none of these values set. With one, a log
    // path that cannot be stored throws at once, unlike the other failures here, which return
    // false and get their text in setup().
    if (configuration_ != nullptr) {
        const fs::VtfsZrpSessionConfiguration& c = *configuration_;
        if (!c.proxy_log_path().empty() && request->set_nts("P1", c.proxy_log_path()) != 0)
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting an application logging file path was failed."));
        request->set_uint32("P2", c.proxy_log_level());
        request->set_uint64("P3", static_cast<std::uint64_t>(c.proxy_log_rotation_size()));
        request->set_uint32("P4", c.proxy_log_rotation_count());
        request->set_bool("P6", c.trace_switch_1());
        request->set_bool("P7", c.trace_switch_2());
        request->set_bool("P8", c.trace_switch_3());
        // Zero or a negative number of seconds is not sent. The test also keeps the cast from
        // turning a negative value into a huge one.
        if (c.log_retention_seconds() > 0)
            request->set_uint32("P9", static_cast<std::uint32_t>(c.log_retention_seconds()));
    }
    // The order is fixed by exchange_on_filter(), which picks an entry by number. The header
    // reason stands at both index 3 and index 11, for the two places where a header is read.
    static const char* const reasons[] = {"send_header_failed",
                                          "send_cmdreq_proc_begin_failed",
                                          "send_footer_failed",
                                          "recv_header_failed",
                                          "type_unknown",
                                          "ind_unknown",
                                          "begin_ind_unknown",
                                          "create_cmdresp_proc_begin",
                                          "recv_cmdresp_proc_begin_failed",
                                          "recv_footer_failed",
                                          "resp_code_not_zero",
                                          "recv_header_failed"};
    if (!exchange_on_filter(filter_, *request, zrptpipc::command_of(cmd::proc::begin), "begin_term", reasons))
        return false;
    log_debug("vtfs::zrptpc::term::begin_term done.");
    return true;
}

bool ZrpTerminalProxyClient::create_term()
{
    log_debug("vtfs::zrptpc::term::create_term ...");
    std::unique_ptr<ZrpTerminalProxyClientMessage> request =
        ZrpTerminalProxyClientMessage::create_request(cmd::term::create);
    if (!request) {
        log_debug("vtfs::zrptpc::term::create_term skipped [create_cmdreq_term_create].");
        return false;
    }
    if (!request->set_text("TC1", product_tag_)) {
        log_debug("vtfs::zrptpc::term::create_term skipped [application_name].");
        return false;
    }
    if (configuration_ != nullptr) {
        // The path is sent only when folder and file name are both there. They are joined with a
        // backslash: folder "stats" and file "run.log" give "stats\run.log".
        if (!configuration_->statistics_folder().empty() && !configuration_->statistics_file_name().empty() &&
            !request->set_text("TC2", configuration_->statistics_folder() + u"\\" +
                                          configuration_->statistics_file_name())) {
            log_debug("vtfs::zrptpc::term::create_term skipped [statistics_log_path].");
            return false;
        }
        // Both switches are sent in either case; without a configuration they are false.
        request->set_bool("TC3", configuration_->terminal_switch_1());
        request->set_bool("TC4", configuration_->terminal_switch_2());
    } else {
        request->set_bool("TC3", false);
        request->set_bool("TC4", false);
    }
    // Here the exchange keeps its default settings, unlike the closing commands, which choose
    // their own limits and ask it not to throw.
    Exchange exchange;
    exchange.report = [](Exchange::Step step) {
        log_debug("vtfs::zrptpc::term::create_term %s", step_line(step, kCreateTermLines));
    };
    std::unique_ptr<ZrpTerminalProxyClientMessage> response = exchange.run(*handler_, std::move(request));
    if (!response)
        return false;
    // The proxy's number for this terminal. It goes into the later terminal commands and into the
    // operations created on this client, so none of them can run before this step.
    term_id_ = response->term_id();
    log_debug("vtfs::zrptpc::term::create_term done (term_id %u).", term_id_);
    return true;
}

// ---- teardown ----------------------------------------------------------------------

void ZrpTerminalProxyClient::close()
{
    log_debug("vtfs::zrptpc::term::close ...");
    // Comes first, so that end listeners and waiting operations are released before the close
    // exchange, which in a normal close has no time limit.
    request_end();
    try {
        // The normal way: the terminal is closed, the end exchange made and the threads joined.
        // Exceptions stop here, so the caller sees none. Filter, stream and library stay until the
        // destructor's teardown().
        shutdown_term(true, false);
    } catch (...) {
        log_debug("vtfs::zrptpc::term::close exception.");
    }
    connected_copy_ = false;
    log_debug("vtfs::zrptpc::term::close done.");
}

void ZrpTerminalProxyClient::close_term(bool quiet)
{
    log_debug("vtfs::zrptpc::term::close_term ...");
    if (close_performed_) {
        log_debug("vtfs::zrptpc::term::close_term skipped [ipc_close_already_performed].");
        return;
    }
    // Set before the attempt, so that a close that failed is not tried again when the destructor
    // passes through here.
    close_performed_ = true;
    if (!handler_) {
        log_debug("vtfs::zrptpc::term::close_term skipped [handler_null].");
        return;
    }
    std::unique_ptr<ZrpTerminalProxyClientMessage> request =
        ZrpTerminalProxyClientMessage::create_request(cmd::term::close);
    if (!request) {
        log_debug("vtfs::zrptpc::term::close_term skipped [create_cmdreq_term_close].");
        return;
    }
    request->set_term_id(term_id_);
    // A normal close waits as long as the proxy is there (the handler wakes
    // the wait when a thread ends); a quiet one gives the proxy a second.
    Exchange exchange;
    // The closing exchange reports a failure by a null result instead of an exception, because the
    // remaining steps of the shutdown have to run anyway.
    exchange.non_throwing = true;
    // -1 stands for no limit and is used for the normal close. The quiet close does not wait at
    // all to place its request and gives the answer 1000 ms.
    exchange.push_timeout_ms = quiet ? 0 : -1;
    exchange.fetch_timeout_ms = quiet ? kQuietTimeoutMs : -1;
    exchange.abandon_on_timeout = true;
    exchange.report = [](Exchange::Step step) {
        if (const char* line = step_line(step, kCloseTermLines))
            log_debug("vtfs::zrptpc::term::close_term %s", line);
    };
    if (!exchange.run(*handler_, std::move(request)))
        return;
    log_debug("vtfs::zrptpc::term::close_term done.");
}

void ZrpTerminalProxyClient::shutdown_term(bool normal_close, bool broken_down)
{
    log_debug("vtfs::zrptpc::term::shutdown_term ...");
    // There are three ways in. close() passes normal and runs all steps. A failed connect or setup
    // passes neither flag and stops after close_term(). The destructor passes broken_down, which
    // skips both guards, so that the steps left out by the quiet pass are still done.
    if (!broken_down) {
        if (!begin_performed_) {
            log_debug("vtfs::zrptpc::term::shutdown_term skipped [no_begin_performed].");
            return;
        }
        if (shutdown_performed_) {
            log_debug("vtfs::zrptpc::term::shutdown_term skipped [already_performed].");
            return;
        }
    }
    shutdown_performed_ = true;
    try {
        close_term(!normal_close);
    } catch (...) {
        log_debug("vtfs::zrptpc::term::shutdown_term close_term exception.");
    }
    // In a normal close connected_ drops before the end exchange, so require_operation_state()
    // refuses new operations from here on.
    if (normal_close) {
        connected_ = false;
    } else if (!broken_down) {
        // The quiet pass ends here with the threads still running. teardown() sees that they are
        // not joined and keeps the filter for them.
        log_debug("vtfs::zrptpc::term::shutdown_term skipped [not_normal_clsoe].");
        return;
    }
    // The end exchange runs through the handler while its threads still run,
    // so that only the receiver ever reads the pipe; then the pipe is shut
    // so that the receiver's read returns and every thread can be joined.
    end_term(!normal_close);
    shutdown_handler();
    // Must follow shutdown_handler(): until the pipe is broken the receiver may sit in a read, and
    // the join would wait for it.
    join_handler();
    log_debug("vtfs::zrptpc::term::shutdown_term done.");
}

void ZrpTerminalProxyClient::shutdown_handler()
{
    log_debug("vtfs::zrptpc::term::shutdown_handler ...");
    // This flag is set at the end of the work, unlike those of the close and end exchanges. A run
    // broken off by an exception can therefore be repeated.
    if (handler_shut_down_) {
        log_debug("vtfs::zrptpc::term::shutdown_handler skipped [already_performed].");
        return;
    }
    if (!handler_) {
        log_debug("vtfs::zrptpc::term::shutdown_handler skipped [handler_null].");
        return;
    }
    handler_->shutdown();
    // What the sender has queued still goes out (it drains within a
    // millisecond); only then is the pipe ended for the receiver.
    handler_->wait_sender_finished(std::chrono::milliseconds(kQuietTimeoutMs));
    handler_->break_pipe();
    handler_shut_down_ = true;
    log_debug("vtfs::zrptpc::term::shutdown_handler done.");
}

void ZrpTerminalProxyClient::join_handler()
{
    log_debug("vtfs::zrptpc::term::join_handler ...");
    if (handler_joined_) {
        log_debug("vtfs::zrptpc::term::join_handler skipped [already_performed].");
        return;
    }
    if (!handler_) {
        log_debug("vtfs::zrptpc::term::join_handler skipped [handler_null].");
        return;
    }
    handler_->join();
    // end_term() and teardown() read this flag: one to decide who may read the pipe, the other to
    // decide whether the filter can go.
    handler_joined_ = true;
    log_debug("vtfs::zrptpc::term::join_handler done.");
}

void ZrpTerminalProxyClient::end_term(bool quiet)
{
    log_debug("vtfs::zrptpc::term::end_term ...");
    if (end_performed_) {
        log_debug("vtfs::zrptpc::term::end_term skipped [already_performed].");
        return;
    }
    end_performed_ = true;
    if (filter_ == nullptr) {
        log_debug("vtfs::zrptpc::term::end_term skipped [filter_null].");
        return;
    }
    bool done = false;
    // While the handler's threads are there, the receiver is the one reader of the pipe, so the
    // exchange has to go through it. Without a handler, or after the join, this thread may use the
    // filter directly.
    if (handler_ && !handler_joined_) {
        // With the receiver gone nobody would fetch the answer, and a normal close, which has no
        // time limit, could wait for it in vain.
        if (!handler_->receiver_running()) {
            log_debug("vtfs::zrptpc::term::end_term skipped [receiver_finished].");
            return;
        }
        done = end_term_through_handler(quiet);
    } else {
        done = end_term_on_filter();
    }
    if (done)
        log_debug("vtfs::zrptpc::term::end_term done.");
}

bool ZrpTerminalProxyClient::end_term_on_filter()
{
    std::unique_ptr<cmd::Message> request = cmd::Message::request(cmd::proc::end);
    if (!request) {
        log_debug("vtfs::zrptpc::term::end_term skipped [create_cmdreq_proc_end].");
        return false;
    }
    // Follows the same numbering as the list in begin_term(), with the wording of the end
    // exchange.
    static const char* const reasons[] = {"send_header_failed", "send_cmdreq_proc_end", "send_footer_failed",
                                          "recv_header_failed", "unknown_type",         "unknown_ind",
                                          "unknown_end_ind",    "create_cmdresp_proc_end",
                                          "recv_cmdresp_proc_end_failed", "recv_footer_failed",
                                          "resp_code_not_zero", "recv_cmdresp_failed"};
    return exchange_on_filter(filter_, *request, zrptpipc::command_of(cmd::proc::end), "end_term", reasons);
}

bool ZrpTerminalProxyClient::end_term_through_handler(bool quiet)
{
    std::unique_ptr<ZrpTerminalProxyClientMessage> request =
        ZrpTerminalProxyClientMessage::create_request(cmd::proc::end);
    if (!request) {
        log_debug("vtfs::zrptpc::term::end_term skipped [create_cmdreq_proc_end].");
        return false;
    }
    Exchange exchange;
    exchange.non_throwing = true;
    // Both limits are the same here: 1000 ms each when quiet, none otherwise. The quiet close
    // differs, as it does not wait to place its request.
    exchange.push_timeout_ms = exchange.fetch_timeout_ms = quiet ? kQuietTimeoutMs : -1;
    exchange.abandon_on_timeout = true;
    exchange.report = [](Exchange::Step step) {
        if (const char* line = step_line(step, kEndTermLines))
            log_debug("vtfs::zrptpc::term::end_term %s", line);
    };
    // Any response object means success; a failed step gives null because the exchange does not
    // throw.
    return exchange.run(*handler_, std::move(request)) != nullptr;
}

void ZrpTerminalProxyClient::teardown(bool broken_down)
{
    log_debug("vtfs::zrptpc::term::teardown ...");
    // If the library never started there is no pipe and no handler to take down. The destructor
    // goes on regardless, which is harmless because each step below tests for its own object.
    if (!broken_down && !ipc_started_) {
        log_debug("vtfs::zrptpc::term::teardown skipped [ipc_lib_not_started].");
        return;
    }
    // Only the destructor announces the end here. A quiet teardown leaves the end listeners
    // waiting, and close() has already told them itself.
    if (broken_down)
        request_end();
    shutdown_term(false, broken_down);
    connected_copy_ = false;
    // The threads read and write through the filter: it goes only after
    // they have been joined.
    if (handler_ && !handler_joined_) {
        // The usual outcome after a failed connect: the terminal is closed, but filter, endpoint
        // and stream stay for the running threads until the destructor comes by.
        log_debug("vtfs::zrptpc::term::teardown skipped [handler_running].");
        return;
    }
    // The release goes from the outside in: the filter uses the endpoint, the endpoint uses the
    // stream, and the library is cleaned up when nothing of it is in use any more.
    if (filter_ != nullptr) {
        zrptpipc::ipc_filter_delete(filter_);
        filter_ = nullptr;
        log_debug("vtfs::zrptpc::term::teardown filter released.");
    }
    endpoint_.reset();
    {
        // kill_link() may be called from another thread and looks at the stream under the same
        // lock, so it finds either a whole stream or none.
        std::lock_guard lock(stream_lock_);
        stream_.reset();
    }
    if (ipc_started_) {
        zrptpipc::cleanup();
        // Cleared so that a second pass does not call cleanup() again for the one startup().
        ipc_started_ = false;
        log_debug("vtfs::zrptpc::term::teardown IPC lib clean-up.");
    }
    log_debug("vtfs::zrptpc::term::teardown done.");
}

// ---- banner ----------------------------------------------------------------------------

std::u16string ZrpTerminalProxyClient::get_banner(const std::u16string& proxy_path)
{
    log_debug("vtfs::zrptpc::term::get_banner ...");
    // Starts the proxy program separately, just for its version, and waits up to ten seconds. This
    // needs no client and no pipe. If there is no output to be had, the result is an empty text
    // and not an exception.
    const std::optional<std::string> output =
        platform::run_and_capture(utf8(proxy_path), {"--version"}, std::chrono::seconds(10));
    if (!output) {
        log_debug("vtfs::zrptpc::term::get_banner skipped [proc_creation_failed].");
        return std::u16string();
    }
    // Latin-1 maps each byte to one character, so odd bytes in the output cannot make the
    // conversion fail.
    const QString banner = QString::fromLatin1(output->data(), static_cast<qsizetype>(output->size()));
    log_debug("vtfs::zrptpc::term::get_banner done (%s).", qUtf8Printable(banner));
    return banner.toStdU16String();
}

// ---- connect -----------------------------------------------------------------------------

namespace {

// The shared command step of the terminal commands: sequence number, push,
// fetch, result 0.
std::unique_ptr<ZrpTerminalProxyClientMessage> run_term_command(ZrpTerminalProxyClientHandler* handler,
                                                                std::unique_ptr<ZrpTerminalProxyClientMessage> request,
                                                                std::uint16_t term_id, const char* name)
{
    request->set_term_id(term_id);
    Exchange exchange;
    // The step is logged first and then given to throw_on_failure(), so the log shows how far the
    // command came before the exception. Callers use the response without a null test and so
    // depend on a failed step throwing here.
    exchange.report = [name, term_id](Exchange::Step step) {
        if (const char* line = step_line(step, kTermCommandLines))
            log_debug("vtfs::zrptpc::term::%s term_id %u %s", name, term_id, line);
        Exchange::throw_on_failure(step);
    };
    return exchange.run(*handler, std::move(request));
}

// Gives a request or throws, so callers need no null test. The message has to be a marked source
// text, as fail() translates it.
std::unique_ptr<ZrpTerminalProxyClientMessage> new_request(std::uint32_t id, const char* creation_message)
{
    std::unique_ptr<ZrpTerminalProxyClientMessage> request = ZrpTerminalProxyClientMessage::create_request(id);
    if (!request)
        fail(creation_message);
    return request;
}

// The message is translated only when the check fails. It is a plain pointer, so naming it on each
// call costs next to nothing.
void require(bool ok, const char* message)
{
    if (!ok)
        fail(message);
}

// Returns the mode's name and sets the matching error text along with it. A number outside 1 to 4
// gives null for both, and connect_start() then leaves S30 out.
const char16_t* romt_mode_text(std::uint32_t mode, const char*& failure)
{
    switch (mode) {
    case 1: failure = QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting RoMT FAIR mode was failed."); return u"FAIR";
    case 2: failure = QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting RoMT FAIR_FAST_START mode was failed."); return u"FAIR_FAST_START";
    case 3: failure = QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting RoMT AGGRESSIVE mode was failed."); return u"AGGRESSIVE";
    case 4: failure = QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting RoMT MODEST mode was failed."); return u"MODEST";
    default: failure = nullptr; return nullptr;
    }
}

// connect_start() turns each name into an entry such as "unset neg LANG". It works with a fixed
// count of ten there, so a name added or removed here needs that count changed too.
constexpr const char16_t* kUnsetNames[] = {u"LANG",    u"LANGUAGE",    u"LC_CTYPE", u"LC_COLLATE",
                                           u"LC_MONETARY", u"LC_NUMERIC", u"LC_TIME", u"LC_MESSAGES",
                                           u"LC_ALL",  u"HUMAN_BLOCKS"};

}  // namespace

std::uint64_t ZrpTerminalProxyClient::speed_limit_bits(std::uint64_t bytes_per_second)
{
    return bits_per_second(bytes_per_second);
}

bool ZrpTerminalProxyClient::connect(VtfsConnectionHandler* connection_handler)
{
    log_debug("vtfs::zrptpc::term::connect ...");
    if (connection_handler == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "connection handler missing"));
    {
        std::lock_guard lock(connection_handler_lock_);
        connection_handler_ = connection_handler;
    }
    // Runs on every way out of connect(), after the teardown in the catch blocks. It waits for a
    // handler call still in progress, normally long enough that the caller can drop the handler
    // once connect() has returned.
    struct ReleaseAtEnd {
        ZrpTerminalProxyClient& client;
        ~ReleaseAtEnd() { client.release_connection_handler(); }
    } release_at_end{*this};
    try {
        // Read before the start command: an event that arrives while the command is still running
        // changes the count, and the first wait then returns at once.
        std::uint64_t seen = connect_progress();
        connect_start();
        // Once the final event is in, the pause doubles from 1 ms: 1, 2, 4 and so on up to 64. A
        // proxy that needs 5 ms to settle is thus asked again after 1, 3 and 7 ms, not after a
        // full 64.
        auto pause = kAfterFinalEvent;
        while (connect_is_working()) {
            bool after_final = false;
            {
                std::lock_guard lock(connect_lock_);
                // The short pauses apply only when nothing new has come since the last look. If
                // the count has moved, the long wait is chosen, but it returns at once because
                // seen is out of date.
                after_final = final_connect_event_ && connect_progress_ == seen;
            }
            if (after_final) {
                wait_connect_progress(seen, pause);
                pause = std::min<std::chrono::milliseconds>(pause * 2, kConnectPoll);
            } else {
                wait_connect_progress(seen, kConnectPoll);
            }
            // Taken after the wait and before the next question to the proxy, so an event that
            // comes during that question is not overlooked.
            seen = connect_progress();
        }
        const bool result = connect_check_result();
        connected_ = result;
        connected_copy_ = result;
        // The steady clock keeps a change of the system time from stretching or cutting this wait.
        // Progress events, among them an answered host question, end a single pause early;
        // otherwise readiness is looked at every 64 ms.
        const auto deadline = std::chrono::steady_clock::now() + kFinishReadyWait;
        while (!connection_handler->is_finish_ready() && std::chrono::steady_clock::now() < deadline)
            wait_connect_progress(connect_progress(), kConnectPoll);
        // Reached for a refused connect as well, with the reason and the two flags from
        // connect_check_result(). After an exception the handler does not get this call and the
        // caller gets the exception.
        connection_handler->on_finished(connected_, false, server_busy_, authentication_failed_, reason_);
    } catch (const fs::VtfsFileSystemException& e) {
        // Closes the terminal quietly before the exception goes on. The threads are joined later,
        // by the destructor.
        teardown(false);
        log_debug("vtfs::zrptpc::term::connect ex_thrown [fs_exception disconnected=%d %s].", e.disconnected() ? 1 : 0,
                  e.what());
        throw;
    } catch (...) {
        teardown(false);
        log_debug("vtfs::zrptpc::term::connect ex_thrown [exception].");
        throw;
    }
    // A refused connect is torn down like a failed one. The terminal is created only during setup,
    // so another attempt needs a new client.
    if (!connected_)
        teardown(false);
    log_debug("vtfs::zrptpc::term::connect done (%d, aborted %d server_busy %d auth_failed %d reason %04X).",
              connected_ ? 1 : 0, 0, server_busy_ ? 1 : 0, authentication_failed_ ? 1 : 0, reason_);
    return connected_;
}

void ZrpTerminalProxyClient::connect_start()
{
    log_debug("vtfs::zrptpc::term::connect_start term_id %u ...", term_id_);
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "ZRP protocol module is not loaded."));
    // The configuration may be missing while the client is set up, but not here: host, user and
    // the other connect settings come from it.
    if (configuration_ == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "illegal state"));
    const fs::VtfsZrpSessionConfiguration& c = *configuration_;
    auto r = new_request(cmd::term::connect::ctco_start, QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to connect was failed."));

    require(r->set_text("S1", c.host()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a hostname was failed."));
    r->set_u16("S2", static_cast<std::uint16_t>(c.port()));
    // S3 is a sequence in the protocol, so the single value is passed as a span of length one.
    const std::uint16_t value_b = static_cast<std::uint16_t>(c.connect_value_b());
    r->set_u16_sequence("S3", std::span<const std::uint16_t>(&value_b, 1));
    std::uint16_t algorithms[12];
    // All twelve slots are read whatever the count says, so algorithms() has to offer that many.
    // Only the first algorithm_count() go out: 3 sends three, and 20 is cut to twelve.
    for (std::size_t i = 0; i < 12; ++i)
        algorithms[i] = static_cast<std::uint16_t>(c.algorithms()[i]);
    r->set_u16_sequence("S4", std::span<const std::uint16_t>(algorithms, std::min<std::uint32_t>(c.algorithm_count(), 12)));
    std::uint16_t ciphers[4];
    // The same scheme with four slots.
    for (std::size_t i = 0; i < 4; ++i)
        ciphers[i] = static_cast<std::uint16_t>(c.ciphers()[i]);
    r->set_u16_sequence("S5", std::span<const std::uint16_t>(ciphers, std::min<std::uint32_t>(c.cipher_count(), 4)));
    log_debug("vtfs::zrptpc::term::connect_start cipher_count=%d", static_cast<int>(c.cipher_count()));
    r->set_u32("S6", c.connect_value_c());
    r->set_bool("S7", true);
    r->set_bool("S8", true);
    r->set_u32("S10", c.connect_value_d());
    r->set_bool("S12", c.password_auth());
    r->set_bool("S13", c.password_auth());
    r->set_bool("S14", c.pubkey_auth());
    r->set_bool("S16", c.hashed_access_auth());
    // WebSocket wins over RoMT when both are chosen. The number also decides which of the two
    // blocks further down is sent; plain TCP, number 1, needs neither.
    const std::uint32_t transport = c.is_websocket() ? 3 : c.use_romt() ? 2 : 1;
    r->set_u32("S17", transport);
    // The three switches and the value go together: with a value of 0 none of the four is sent.
    if (c.connect_value_e() > 0) {
        r->set_bool("S18", true);
        r->set_bool("S19", true);
        r->set_bool("S20", true);
        r->set_u32("S21", c.connect_value_e());
    }
    if (!c.private_key_directory().empty())
        require(r->set_text("S22", c.private_key_directory()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting private key search directory was failed."));
    if (!c.private_key_file().empty())
        require(r->set_text("S23", c.private_key_file()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a private key file was failed."));
    // User name and password are set even when they are empty, whereas the key directory, the key
    // file and the session id are left out in that case.
    require(r->set_text("S24", c.user_name()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a user name was failed."));
    require(r->set_text("S25", c.password()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a passpharse was failed."));
    if (!c.session_id().empty())
        require(r->set_text("S26", c.session_id()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a passpharse was failed."));
    // Switch a alone gives S27 and S28 both true. Switch b, with or without a, gives S27 true and
    // S28 false. With neither, S27 is not sent and S28 is true.
    if (c.key_switch_a() || c.key_switch_b())
        r->set_bool("S27", true);
    r->set_bool("S28", !c.key_switch_b());
    if (transport == 2) {
        r->set_u16("S29", c.romt_port());
        const char* failure = nullptr;
        // The declaration inside the condition skips S30 for an unknown mode. When there is a
        // name, failure holds the text that belongs to it.
        if (const char16_t* mode = romt_mode_text(c.romt_mode(), failure))
            require(r->set_text("S30", mode), failure);
        r->set_u64("S31", static_cast<std::uint64_t>(c.romt_rate_a()));
        r->set_u64("S32", static_cast<std::uint64_t>(c.romt_rate_b()));
        // The flag overrides the number: with it set, all ones are sent and romt_value() is not
        // looked at.
        r->set_u32("S33", c.romt_flag() ? 0xFFFFFFFFu : c.romt_value());
    } else if (transport == 3) {
        r->set_bool("S35", c.is_plain_ws());
        r->set_bool("S36", c.server_switch_a());
        // Sent inverted, unlike S36 above it: the switch turned on gives false.
        r->set_bool("S37", !c.server_switch_b());
        if (!c.network_proxy_address().empty())
            require(r->set_text("S38", c.network_proxy_address()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting proxy server address and port was failed."));
        if (!c.network_proxy_bypass().empty())
            require(r->set_text("S39", c.network_proxy_bypass()), QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting proxy bypass list was failed."));
    }
    r->set_bool("S40", false);
    r->set_bool("S41", false);
    r->set_bool("S42", false);
    std::u16string unset[10];
    for (std::size_t i = 0; i < 10; ++i)
        unset[i] = std::u16string(u"unset neg ") + kUnsetNames[i];
    r->set_text_sequence("S44", std::span<const std::u16string>(unset, 10));
    r->set_bool("S45", c.extra_texts_complete());
    if (c.extra_texts_complete()) {
        // The three texts become a single entry with blanks between them, so "a", "b" and "c" are
        // sent as "a b c" and not as three entries.
        const std::u16string joined = c.extra_text_1() + u" " + c.extra_text_2() + u" " + c.extra_text_3();
        r->set_text_sequence("S46", std::span<const std::u16string>(&joined, 1));
    }
    // A negative setting is raised to 0, and 0 means no limit, so -5 is sent as all ones. A
    // setting of 125000 bytes becomes 1000000 bits. Both fields carry the same number.
    const std::uint64_t limit = bits_per_second(static_cast<std::uint64_t>(std::max<std::int64_t>(c.speed_limit_value(), 0)));
    r->set_u64("S47", limit);
    r->set_u64("S48", limit);
    if (c.connect_value_a() > 0)
        r->set_u32("S49", c.connect_value_a());

    // The answer says only that the connect has begun. Its course comes as events, and its outcome
    // is asked for by connect_is_working() and connect_check_result().
    run_term_command(handler_.get(), std::move(r), term_id_, "connect_start");
    log_debug("vtfs::zrptpc::term::connect_start done.");
}

bool ZrpTerminalProxyClient::connect_is_working()
{
    log_debug("vtfs::zrptpc::term::connect_is_working term_id %u ...", term_id_);
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "ZRP protocol module is not loaded."));
    auto r = new_request(cmd::term::connect::ctco_is_working,
                         QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to check if connecting is performing was failed."));
    auto response = run_term_command(handler_.get(), std::move(r), term_id_, "connect_is_working");
    bool value = false;
    // An answer without SW1 counts as no longer working. The loop in connect() then ends and the
    // result is asked for, so a missing field cannot keep it turning.
    const bool present = response->get_bool("SW1", value);
    log_debug("vtfs::zrptpc::term::connect_is_working done (%d, %d).", present ? 0 : 1, value ? 1 : 0);
    return present && value;
}

bool ZrpTerminalProxyClient::connect_check_result()
{
    log_debug("vtfs::zrptpc::term::connect_check_result term_id %u ...", term_id_);
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "ZRP protocol module is not loaded."));
    auto r = new_request(cmd::term::connect::ctco_get_result,
                         QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to get result of connecting was failed."));
    auto response = run_term_command(handler_.get(), std::move(r), term_id_, "connect_check_result");
    std::uint16_t reason = 0;
    // If the field is missing, reason stays 0, but present is false and the connect still counts
    // as failed. Both conditions are needed for success.
    const bool present = response->get_u16("SR1", reason);
    // The two flags are only raised here, never lowered. Together with reason_ they are what
    // connect() passes on to on_finished().
    if (reason == zrptpipc::reason::authentication_failed)
        authentication_failed_ = true;
    if (reason == zrptpipc::reason::server_busy)
        server_busy_ = true;
    reason_ = reason;
    const bool result = present && reason == 0;
    log_debug("vtfs::zrptpc::term::connect_check_result done (%d, %04X).", result ? 1 : 0, reason);
    return result;
}

void ZrpTerminalProxyClient::notify_speed_limit(std::uint64_t bytes_per_second)
{
    const std::uint64_t bits = bits_per_second(bytes_per_second);
    // Printed as a signed number, so "no limit", which is all ones, appears as -1 in the log.
    log_debug("vtfs::zrptpc::term::notify_speed_limit term_id %u limit %lld ...", term_id_,
              static_cast<long long>(bits));
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "ZRP protocol module is not loaded."));
    auto r = new_request(cmd::term::modify::ctmd_bwlimit, QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to modify speed limit was failed."));
    // Both fields get the same limit, as connect_start() does with S47 and S48, so a change in
    // mid-session and a new connect treat a setting alike.
    r->set_u64("BW1", bits);
    r->set_u64("BW2", bits);
    run_term_command(handler_.get(), std::move(r), term_id_, "notify_speed_limit");
    log_debug("vtfs::zrptpc::term::notify_speed_limit done.");
}

void ZrpTerminalProxyClient::set_speed_limit(std::uint64_t bytes_per_second, const std::u16string& text)
{
    if (configuration_ == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "illegal state"));
    // The configuration is changed first and keeps the new limit even if the notification throws.
    // The unit here is bytes; the conversion to bits happens on the way to the proxy.
    configuration_->set_speed_limit(static_cast<std::int64_t>(bytes_per_second), text);
    notify_speed_limit(bytes_per_second);
}

// The name is stored by on_conn_neg() or on_sess_neg() while connecting. Before that, the result
// is whatever the configuration already held.
std::u16string ZrpTerminalProxyClient::get_cipher_name() const
{
    if (configuration_ == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "illegal state"));
    return configuration_->cipher_name();
}

std::u16string ZrpTerminalProxyClient::get_server_key_algorithm() const
{
    if (configuration_ == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "illegal state"));
    // Stored by on_sess_neg() together with the fingerprint, so the two belong to the same
    // negotiation.
    return configuration_->server_key_algorithm();
}

std::u16string ZrpTerminalProxyClient::get_server_key_fingerprint() const
{
    if (configuration_ == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "illegal state"));
    return configuration_->server_key_fingerprint();
}

bool ZrpTerminalProxyClient::with_connection_handler(const std::function<void(VtfsConnectionHandler&)>& call)
{
    VtfsConnectionHandler* handler = nullptr;
    {
        // The lock covers fetching the pointer and counting its use, not the call itself. A
        // question to the user can take minutes, and release_connection_handler() must be able to
        // get the lock meanwhile to start its limited wait.
        std::lock_guard lock(connection_handler_lock_);
        handler = connection_handler_;
        if (handler == nullptr)
            return false;
        ++connection_handler_uses_;
    }
    // A guard object, so that the count also drops when the call throws. A use left uncounted
    // would make the end of each later connect() wait the full two seconds.
    struct Use {
        ZrpTerminalProxyClient& client;
        ~Use()
        {
            std::lock_guard lock(client.connection_handler_lock_);
            --client.connection_handler_uses_;
            client.connection_handler_idle_.notify_all();
        }
    } use{*this};
    call(*handler);
    return true;
}

void ZrpTerminalProxyClient::release_connection_handler()
{
    std::unique_lock lock(connection_handler_lock_);
    // Cleared before the wait: new calls are turned away from here on, so the count can only fall.
    connection_handler_ = nullptr;
    // When two seconds are not enough, connect() goes on and leaves a line in the log. The call in
    // question is then still using the handler, so the handler must last until it returns.
    if (!connection_handler_idle_.wait_for(lock, kHandlerReleaseWait, [this] { return connection_handler_uses_ == 0; }))
        log_info("vtfs::zrptpc::term::connect handler_still_called.");
}

// ---- confirmation callbacks (dispatcher thread) ------------------------------------------------

bool ZrpTerminalProxyClient::on_known_host_reqested(const std::u16string& host_name,
                                                    const std::u16string& fingerprint_algorithm,
                                                    const std::u16string& fingerprint, bool new_unknown,
                                                    bool hit_alternative_known,
                                                    const std::u16string& known_fingerprint)
{
    log_debug("vtfs::zrptpc::term::on_known_host_reqested ...");
    bool yes = false;
    // The known fingerprint, if there is one, is delivered before the question, so that the
    // handler has it at hand when it asks the user.
    const bool asked = with_connection_handler([&](VtfsConnectionHandler& handler) {
        if (!known_fingerprint.empty())
            handler.on_known_host_fingerprint(known_fingerprint);
        yes = handler.on_known_host_requested(host_name, fingerprint_algorithm, fingerprint, new_unknown,
                                              hit_alternative_known);
    });
    // A question needs an answer, so a missing handler is an error here and not a silent no. Plain
    // events behave differently and are just dropped.
    if (!asked)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "connection handler missing"));
    // The answer counts as progress and wakes connect(), which may be in one of its waits while
    // the user decides.
    note_connect_progress(false);
    log_debug("vtfs::zrptpc::term::on_known_host_reqested done (%d).", yes ? 1 : 0);
    return yes;
}

std::u16string ZrpTerminalProxyClient::on_uname_input_requested(const std::u16string& host_name)
{
    log_debug("vtfs::zrptpc::term::on_uname_input_requested ...");
    std::u16string name;
    // The name is filled in by the lambda before with_connection_handler() returns, so capturing
    // it by reference is sound.
    if (!with_connection_handler([&](VtfsConnectionHandler& handler) { name = handler.on_username_requested(host_name); }))
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "connection handler missing"));
    log_debug("vtfs::zrptpc::term::on_uname_input_requested done (%s).", utf8(name).c_str());
    return name;
}

std::u16string ZrpTerminalProxyClient::on_ppharse_input_requested(const std::u16string& host_name,
                                                                  const std::u16string& user_name,
                                                                  const std::u16string& prompt)
{
    log_debug("vtfs::zrptpc::term::on_ppharse_input_requested ...");
    std::u16string phrase;
    if (!with_connection_handler([&](VtfsConnectionHandler& handler) {
            phrase = handler.on_passphrase_requested(host_name, user_name, prompt);
        }))
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "connection handler missing"));
    // Only whether the phrase is empty goes into the log, never the phrase itself. The user name
    // above is logged in full.
    log_debug("vtfs::zrptpc::term::on_ppharse_input_requested done (empty=%d).", phrase.empty() ? 1 : 0);
    return phrase;
}

// ---- terminal events (receiver thread) -----------------------------------------------------------

#define ZRP_EVENT(name, call)                                                 \
    do {                                                                      \
        log_debug("vtfs::zrptpc::term::%s ...", name);                        \
        call;                                                                 \
        log_debug("vtfs::zrptpc::term::%s done.", name);                      \
    } while (false)

void ZrpTerminalProxyClient::on_hostname_resolv(const std::u16string& host_name)
{
    // The result of with_connection_handler() is ignored on purpose: an event without a handler is
    // dropped. The progress is still counted below, so connect() wakes up either way.
    ZRP_EVENT("on_hostname_resolv", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_hostname_resolving(host_name); }));
    note_connect_progress(false);
}

void ZrpTerminalProxyClient::on_connect(const std::u16string& host_name)
{
    ZRP_EVENT("on_connect", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_connecting(host_name); }));
    note_connect_progress(false);
}

void ZrpTerminalProxyClient::on_conn_neg(const std::u16string& host_name, std::int32_t error_number,
                                         const std::u16string& cipher_name, const std::u16string& cipher_description)
{
    // The first name that arrives stays. An empty name is not stored, so a later event can still
    // supply one.
    if (configuration_ != nullptr && !cipher_name.empty() && configuration_->cipher_name().empty())
        configuration_->set_cipher_name(cipher_name);
    ZRP_EVENT("on_conn_neg", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_conn_negotiated(
                                 host_name, error_number, cipher_name, cipher_description); }));
    note_connect_progress(false);
}

void ZrpTerminalProxyClient::on_sess_neg(std::uint16_t reason, const std::u16string& cipher,
                                         const std::u16string& fingerprint, const std::u16string& algorithm)
{
    if (configuration_ != nullptr) {
        // The same rule as in on_conn_neg(): the cipher is filled in only if that event brought
        // none. Fingerprint and algorithm are overwritten each time. All of it is stored before
        // the handler is called, so the handler can already read it through the getters.
        if (!cipher.empty() && configuration_->cipher_name().empty())
            configuration_->set_cipher_name(cipher);
        configuration_->set_server_key_fingerprint(fingerprint);
        configuration_->set_server_key_algorithm(algorithm);
    }
    ZRP_EVENT("on_sess_neg", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_sess_negotiated(reason, cipher, fingerprint, algorithm); }));
    note_connect_progress(false);
}

void ZrpTerminalProxyClient::on_authenticating()
{
    ZRP_EVENT("on_authenticating", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_authenticating(); }));
    note_connect_progress(false);
}

void ZrpTerminalProxyClient::on_auth_neg(bool completed, const std::u16string& user_name, std::uint16_t reason)
{
    // The handler is told before the progress is noted, so when this event wakes connect() its
    // report has already been delivered.
    ZRP_EVENT("on_auth_neg", with_connection_handler([&](VtfsConnectionHandler& h) { h.on_authentication_negotiated(completed, user_name, reason); }));
    // The last event of a connect: the result follows.
    note_connect_progress(true);
}

// ---- connect progress and the client's end ----------------------------------------------------

void ZrpTerminalProxyClient::note_connect_progress(bool final_event)
{
    {
        // Count and final mark change under one lock, so connect() cannot see the one without the
        // other. A count is used instead of a flag so that events between two waits are not lost.
        // The final mark stays set once it is there.
        std::lock_guard lock(connect_lock_);
        ++connect_progress_;
        if (final_event)
            final_connect_event_ = true;
    }
    connect_signal_.notify_all();
}

// Meant to be read before asking the proxy and then given to wait_connect_progress(), which
// compares against it.
std::uint64_t ZrpTerminalProxyClient::connect_progress() const
{
    std::lock_guard lock(connect_lock_);
    return connect_progress_;
}

void ZrpTerminalProxyClient::wait_connect_progress(std::uint64_t seen, std::chrono::milliseconds limit)
{
    std::unique_lock lock(connect_lock_);
    // Returns at once if the count has already moved past seen, otherwise with the next event or
    // at the limit. The predicate also absorbs spurious wake-ups. Which of these happened is not
    // reported, so the caller has to look again.
    connect_signal_.wait_for(lock, limit, [&] { return connect_progress_ != seen; });
}

void ZrpTerminalProxyClient::on_thread_ended()
{
    // Noted even if the end is already known, so that a connect() in its wait asks again and runs
    // into the failure at once.
    note_connect_progress(false);
    std::lock_guard lock(end_lock_);
    // The end is announced once, whether a thread or request_end() comes first. The listeners run
    // while end_lock_ is held, so they should be short and must not add or remove listeners or
    // call end_reached(), which take the same lock.
    if (end_reached_)
        return;
    end_reached_ = true;
    log_debug("vtfs::zrptpc::term::end_reached (thread_ended).");
    for (auto& entry : end_listeners_)
        entry.second();
}

std::uint64_t ZrpTerminalProxyClient::add_end_listener(std::function<void()> listener)
{
    std::lock_guard lock(end_lock_);
    const std::uint64_t id = ++next_listener_;
    // A listener that comes too late is called right here and not stored. Since the test is made
    // under the lock, no listener falls between the end and its registration. The id returned then
    // belongs to no entry, and removing it does nothing.
    if (end_reached_)
        listener();
    else
        end_listeners_.emplace(id, std::move(listener));
    return id;
}

void ZrpTerminalProxyClient::remove_end_listener(std::uint64_t id)
{
    // Taking the lock also waits for a round of listeners in progress. Once this returns, the
    // listener is not running and will not run, so what it refers to may be destroyed.
    std::lock_guard lock(end_lock_);
    end_listeners_.erase(id);
}

bool ZrpTerminalProxyClient::end_reached() const
{
    std::lock_guard lock(end_lock_);
    return end_reached_;
}

void ZrpTerminalProxyClient::request_end()
{
    {
        std::lock_guard lock(end_lock_);
        // Only the listeners are limited to the first time. The progress note and the waking of
        // operations below happen on each call, after the lock has been released.
        if (!end_reached_) {
            end_reached_ = true;
            log_debug("vtfs::zrptpc::term::end_reached (requested).");
            for (auto& entry : end_listeners_)
                entry.second();
        }
    }
    note_connect_progress(false);
    wake_operations();
}

void ZrpTerminalProxyClient::wake_operations()
{
    // There is no handler before setup() has made one, and then nothing can be waiting on it.
    if (handler_)
        handler_->wake_waiters();
}

bool ZrpTerminalProxyClient::kill_link()
{
    // A proxy started by this client is killed, which also ends its side of the pipe. For a stream
    // that was handed in there is no such PID, and the pipe is shut instead.
    if (spawned_pid_ > 0) {
        const bool killed = platform::kill_detached(spawned_pid_);
        if (killed)
            log_debug("vtfs::zrptpc::term::kill_link killed (pid %d).", static_cast<int>(spawned_pid_));
        return killed;
    }
    // teardown() resets the stream under the same lock, so it cannot vanish between the test and
    // the shutdown. False means that there was nothing left to cut.
    std::lock_guard lock(stream_lock_);
    if (!stream_)
        return false;
    stream_->shutdown();
    log_debug("vtfs::zrptpc::term::kill_link pipe_shut.");
    return true;
}

void ZrpTerminalProxyClient::on_tcp_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    // Statistics go to the session handler, which is set for the client's whole life, and not to
    // the connection handler, which is gone once connect() returns. A null session handler drops
    // them. They do not count as connect progress.
    ZRP_EVENT("on_tcp_stat_notified", if (session_handler_) session_handler_->on_tcp_stat_notified(date_time, tx, rx));
}

void ZrpTerminalProxyClient::on_romt_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    ZRP_EVENT("on_romt_stat_notified",
              if (session_handler_) session_handler_->on_romt_stat_notified(date_time, tx, rx));
}

void ZrpTerminalProxyClient::on_ws_stat_notified(const std::u16string& date_time, std::uint64_t tx, std::uint64_t rx)
{
    ZRP_EVENT("on_ws_stat_notified", if (session_handler_) session_handler_->on_ws_stat_notified(date_time, tx, rx));
}

void ZrpTerminalProxyClient::on_mixed_stat_notified(const std::u16string& date_time, std::uint64_t tx,
                                                    std::uint64_t rx)
{
    ZRP_EVENT("on_mixed_stat_notified",
              if (session_handler_) session_handler_->on_mixed_stat_notified(date_time, tx, rx));
}

void ZrpTerminalProxyClient::on_stat_recording_path_notified(const std::u16string& path)
{
    ZRP_EVENT("on_stat_recording_path_notified",
              if (session_handler_) session_handler_->on_stat_recording_path_notified(path));
}

void ZrpTerminalProxyClient::on_op_stat_recording_path_notified(const std::u16string& path)
{
    ZRP_EVENT("on_op_stat_recording_path_notified",
              if (session_handler_) session_handler_->on_op_stat_recording_path_notified(path));
}

#undef ZRP_EVENT

// ---- operations --------------------------------------------------------------------------------------

void ZrpTerminalProxyClient::require_operation_state() const
{
    // connected_ is set by a successful connect() and cleared by a normal close, so operations are
    // possible only between the two.
    if (!connected_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Not connected."));
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "ZRP protocol module is not loaded."));
}

ZrpTerminalProxyClientListRaw* ZrpTerminalProxyClient::create_listraw_op(const std::u16string& path,
                                                                         const std::u16string& options, bool probe)
{
    log_debug("vtfs::zrptpc::term::create_listraw_op ...");
    require_operation_state();
    // The operation gets a bare pointer to this client's handler and the terminal id, so it has to
    // be finished before the client is destroyed. The same holds for the other two kinds of
    // operation.
    auto* op = ZrpTerminalProxyClientListRaw::create_obj(handler_.get(), configuration_, term_id_, path, options, probe);
    log_debug("vtfs::zrptpc::term::create_listraw_op (%p).", static_cast<void*>(op));
    return op;
}

ZrpTerminalProxyClientPrintWorkingDirectory* ZrpTerminalProxyClient::create_pwd_op()
{
    log_debug("vtfs::zrptpc::term::create_pwd_op ...");
    require_operation_state();
    auto* op = ZrpTerminalProxyClientPrintWorkingDirectory::create_obj(handler_.get(), configuration_, term_id_);
    log_debug("vtfs::zrptpc::term::create_pwd_op (%p).", static_cast<void*>(op));
    return op;
}

ZrpTerminalProxyClientTransfer* ZrpTerminalProxyClient::create_cp2local_op(const std::list<std::u16string>& sources,
                                                                           const std::u16string& destination,
                                                                           const fs::VtfsZrpTransferOptions& options,
                                                                           VtfsTransferHandler* transfer_handler,
                                                                           bool remote_is_windows)
{
    log_debug("vtfs::zrptpc::term::create_cp2local_op ...");
    require_operation_state();
    // Checked after the connection, so a closed client reports "Not connected." even when the
    // transfer handler is missing too.
    if (transfer_handler == nullptr)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Illegal state"));
    // Cuts a path at an embedded NUL: "a.txt" followed by NUL and "xyz" becomes "a.txt". Without a
    // NUL, find() gives npos and substr() returns the whole text.
    auto up_to_nul = [](const std::u16string& text) { return text.substr(0, text.find(u'\0')); };
    std::list<std::u16string> copies;
    for (const std::u16string& source : sources)
        copies.push_back(up_to_nul(source));
    const std::u16string host = configuration_ ? configuration_->host() : std::u16string();
    // The mask keeps the low 16 bits, so 65558 would become 22. Without a configuration the host
    // is empty and the port 0.
    const auto port = static_cast<std::uint16_t>(configuration_ ? configuration_->port() & 0xFFFFu : 0);
    return ZrpTerminalProxyClientTransfer::create_obj(this, handler_.get(), configuration_, options, transfer_handler,
                                                      term_id_, host, port, copies, up_to_nul(destination),
                                                      remote_is_windows);
}

void ZrpTerminalProxyClient::raise_specific_failure(const std::u16string& context, std::uint8_t exit_code,
                                                    std::uint16_t reason, const std::u16string& detail, bool brief)
{
    fs::raiseSpecificFailure(context, exit_code, reason, detail, brief);
}

void ZrpTerminalProxyClient::raise_generic_failure(const std::u16string& context, std::uint8_t exit_code,
                                                   std::uint16_t reason)
{
    fs::raiseGenericFailure(context, exit_code, reason);
}

std::u16string ZrpTerminalProxyClient::get_working_directory() const
{
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Illegal state"));
    // The directory is kept by the handler and not by this object, so it lasts no longer than the
    // handler does, and both accessors need one.
    return handler_->working_directory();
}

void ZrpTerminalProxyClient::set_working_directory(const std::u16string& path)
{
    if (!handler_)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Illegal state"));
    handler_->set_working_directory(path);
}

// ---- transfer confirmations (worker thread) -------------------------------------------------------------

QDateTime ZrpTerminalProxyClient::to_date_time(const std::tm& time)
{
    // The result is in UTC, so the source and target times in a confirmation stand on the same
    // base.
    return fs::VtfsZrpDateTime::fromBrokenDownTime(time).toUtcDateTime();
}

bool ZrpTerminalProxyClient::handle_ow_confirm(VtfsTransferHandler& handler, const std::u16string& source_path,
                                               std::uint64_t source_size, const std::tm& source_time,
                                               const std::u16string& target_path, std::uint64_t target_size,
                                               const std::tm& target_time, const std::u16string& destination_path,
                                               bool& to_all)
{
    // Cleared before the question, so a handler that leaves it untouched answers for this one file
    // and not for all.
    to_all = false;
    const bool yes = handler.overwriteConfirmationRequested(
        QString::fromStdU16String(source_path), static_cast<qint64>(source_size), to_date_time(source_time),
        QString::fromStdU16String(target_path), static_cast<qint64>(target_size), to_date_time(target_time),
        QString::fromStdU16String(destination_path), to_all);
    log_debug("vtfs::zrptpc::term::handle_ow_confirm done (%d).", yes ? 1 : 0);
    return yes;
}

bool ZrpTerminalProxyClient::handle_ff_confirm(VtfsTransferHandler& handler, std::uint32_t source_index,
                                               const std::u16string& source_path, bool source_is_directory,
                                               std::uint64_t source_size, const std::tm& source_time,
                                               bool target_found, const std::u16string& target_path,
                                               bool target_is_directory, std::uint64_t target_size,
                                               const std::tm& target_time, const std::u16string& destination_path)
{
    // The target's path, size and time are converted and passed on even when target_found is
    // false, so the receiver has to look at that flag before it uses them. There is no answer for
    // all files here: the result holds for this one entry.
    const bool passed = handler.fileConfirmationRequested(
        source_index, QString::fromStdU16String(source_path), source_is_directory, static_cast<qint64>(source_size),
        to_date_time(source_time), target_found, QString::fromStdU16String(target_path), target_is_directory,
        static_cast<qint64>(target_size), to_date_time(target_time), QString::fromStdU16String(destination_path),
        false);
    log_debug("vtfs::zrptpc::term::handle_ff_confirm done (%d).", passed ? 1 : 0);
    return passed;
}

}  // namespace zrptpc
