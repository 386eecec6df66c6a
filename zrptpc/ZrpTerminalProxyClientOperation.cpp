/*
 * Drives one operation on the proxy from creation to release. create_on_proxy sends the create
 * request, takes the operation id from the response and registers the object with the handler, so
 * that data messages can be routed to it. The later commands address the operation by term id and
 * op id and go through command(), which makes one exchange and leaves the judgement of the result
 * to its caller. release() ends the operation on the proxy, removes the routing entry and gives up
 * the creator's reference; a reference count under lock_ keeps the object alive while others still
 * hold it.
 */
#include "zrptpc/ZrpTerminalProxyClientOperation.h"

#include "fs/base/VtfsFileSystemException.h"
#include "fs/base/VtfsZrpSessionConfiguration.h"
#include "platform/platform.h"
#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpLog.h"
#include "zrptpc/ZrpTerminalProxyClientCommandExchange.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpipc/cmd/catalogue.h"

namespace zrptpc {

namespace ops = zrptpipc::cmd::operation;
using Exchange = ZrpTerminalProxyClientCommandExchange;

namespace {

// An answer younger than this is reused by is_working, so a tight polling loop does not cost a
// pipe exchange on every call.
constexpr std::uint32_t kWorkingCacheMs = 16;

}  // namespace

ZrpTerminalProxyClientOperation::ZrpTerminalProxyClientOperation(ZrpTerminalProxyClientHandler* handler,
                                                                 const fs::VtfsZrpSessionConfiguration* configuration,
                                                                 std::uint16_t term_id)
    : handler_(handler),
      configuration_(configuration),
      term_id_(term_id),
      // The first working query always asks the proxy.
      last_working_query_(platform::tick_count() - 2 * kWorkingCacheMs)
{
}

ZrpTerminalProxyClientOperation::~ZrpTerminalProxyClientOperation()
{
    log_debug("vtd::zrptpc::op::destruct done.");
}

std::uint16_t ZrpTerminalProxyClientOperation::op_id() const
{
    return op_id_;
}

std::uint8_t ZrpTerminalProxyClientOperation::kind() const
{
    return kind_;
}

// Returns the response whatever its result code is. With quiet_io a failed push or fetch gives
// null instead of an exception, so a caller that passes it must test the pointer; the others may
// use the response at once. fill runs after the two ids are set and before the request is sent,
// and adds the arguments of the command.
std::unique_ptr<ZrpTerminalProxyClientMessage> ZrpTerminalProxyClientOperation::command(
    std::uint32_t command_id, const char* name, const char* creation_message,
    const std::function<void(Message&)>& fill, bool quiet_io)
{
    log_debug("vtd::zrptpc::op::%s ...", name);
    std::unique_ptr<Message> request = Message::create_request(command_id);
    if (!request) {
        log_debug("vtd::zrptpc::op::%s skipped [create_cmdreq_op_%s].", name, name);
        fail(creation_message);
    }
    request->set_term_id(term_id_);
    request->set_op_id(op_id_);
    if (fill)
        fill(*request);
    using Step = Exchange::Step;
    Exchange exchange;
    exchange.non_throwing = quiet_io;
    exchange.check_result = false;  // each command judges its own result
    exchange.report = [this, name, quiet_io](Step step) {
        switch (step) {
        case Step::sequence_failed:
            log_debug("vtd::zrptpc::op::%s skipped [gen_cmdseq_failed].", name);
            break;
        case Step::push_failed:
            log_debug("vtd::zrptpc::op::%s skipped [push_cmdreq_failed].", name);
            break;
        case Step::pushed:
            log_debug("vtd::zrptpc::op::%s term_id %u op_id %u cmdreq pushed.", name, term_id_, op_id_);
            break;
        case Step::fetch_failed:
            log_debug("vtd::zrptpc::op::%s skipped [next_cmdreq_failed].", name);
            break;
        case Step::received:
            log_debug("vtd::zrptpc::op::%s cmdresp received.", name);
            break;
        case Step::result_not_zero:
            break;
        }
        // A quiet command gives up on a failed push or fetch; a failed
        // sequence number always throws.
        if (!quiet_io || step == Step::sequence_failed)
            Exchange::throw_on_failure(step);
    };
    return exchange.run(*handler_, std::move(request));
}

namespace {

// For commands whose refusal must stop the caller. start() does its own test instead, because it
// reports a refusal as false.
void require_success(const ZrpTerminalProxyClientMessage& response, const char* name)
{
    if (response.result() != 0) {
        log_debug("vtd::zrptpc::op::%s skipped [resp_code_not_zero].", name);
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "The result of a command sequence is not successfull."));
    }
}

}  // namespace

// When the proxy refuses, started_ stays false, and release() will then send no shutdown for this
// operation. A failed exchange throws, so false means that the proxy has answered.
bool ZrpTerminalProxyClientOperation::start()
{
    auto response = command(ops::start, "start", QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to start operation was failed."));
    if (response->result() != 0) {
        log_debug("vtd::zrptpc::op::start skipped [resp_code_not_zero].");
        return false;
    }
    started_ = true;
    log_debug("vtd::zrptpc::op::start done.");
    return true;
}

bool ZrpTerminalProxyClientOperation::is_working()
{
    const std::uint32_t now = platform::tick_count();
    // The unsigned difference stays right when the tick count wraps round: a last query at
    // 0xFFFFFFF8 and now at 4 give 12, which is below 16, so the stored answer is returned.
    if (now - last_working_query_ < kWorkingCacheMs)
        return working_;
    auto response = command(ops::is_working, "is_working",
                            QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to check if operation is working was failed."));
    require_success(*response, "is_working");
    bool value = false;
    // An answer without OW1 counts as not working.
    const bool present = response->get_bool("OW1", value);
    working_ = present && value;
    // The clock is read again, so the 16 ms run from the answer; counted from the question, a slow
    // exchange would use up the time. If the exchange throws, the old time stays and the next call
    // asks again.
    last_working_query_ = platform::tick_count();
    log_debug("vtd::zrptpc::op::is_working done (%d, %d).", present ? 0 : 1, value ? 1 : 0);
    return working_;
}

// quiet covers a failed push or fetch only: the method then returns with shut_down_ still false. A
// failed sequence number, or a response with a result other than 0, throws in either case.
void ZrpTerminalProxyClientOperation::shutdown(bool quiet)
{
    auto response = command(ops::shutdown, "shutdown", QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to shutdown operation was failed."),
                            {}, quiet);
    if (!response)
        return;
    require_success(*response, "shutdown");
    // Set only once the proxy has confirmed, since release() relies on it to leave out a second
    // shutdown command.
    shut_down_ = true;
    log_debug("vtd::zrptpc::op::shutdown done.");
}

// The exit code OR1 is required, while an absent reason OR2 reads as 0. Both outputs are written
// at the very end, so the caller's variables are unchanged when this throws.
void ZrpTerminalProxyClientOperation::query_result(std::uint8_t& exit_code, std::uint16_t& reason)
{
    auto response = command(ops::get_result, "query_result",
                            QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to query operation result was failed."));
    require_success(*response, "query_result");
    std::uint8_t exit_value = 0;
    if (!response->get_u8("OR1", exit_value)) {
        log_debug("vtd::zrptpc::op::query_result skipped [exit_code_null].");
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Exit code is null."));
    }
    std::uint16_t reason_value = 0;
    response->get_u16("OR2", reason_value);
    exit_code = exit_value;
    reason = reason_value;
    log_debug("vtd::zrptpc::op::query_result done (exit %u reason %08X).", exit_code, reason);
}

void ZrpTerminalProxyClientOperation::abort(std::uint16_t reason, bool flag)
{
    // Capturing by reference is sound because command() calls the lambda before it returns.
    auto response = command(ops::abort, "abort", QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to abort was failed."), [&](Message& m) {
        m.set_u16("OA1", reason);
        m.set_bool("OA2", flag);
    });
    require_success(*response, "abort");
    log_debug("vtd::zrptpc::op::abort done.");
}

// Has the same form as abort(), but under its own command id and with its own labels, OOA1 and
// OOA2 in place of OA1 and OA2.
void ZrpTerminalProxyClientOperation::on_abort(std::uint16_t reason, bool flag)
{
    auto response = command(ops::on_abort, "on_abort", QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to be on abort was failed."),
                            [&](Message& m) {
                                m.set_u16("OOA1", reason);
                                m.set_bool("OOA2", flag);
                            });
    require_success(*response, "on_abort");
    log_debug("vtd::zrptpc::op::on_abort done.");
}

// Releases the operation on the proxy only. The routing entry and the local reference remain, so
// users of the object call release() instead, which takes care of all three.
void ZrpTerminalProxyClientOperation::release_op()
{
    auto response = command(ops::release, "release_op", QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Creating command request to release operation was failed."));
    require_success(*response, "release_op");
    log_debug("vtd::zrptpc::op::release_op done.");
}

bool ZrpTerminalProxyClientOperation::check_errors()
{
    return handler_->check_errors(false);
}

// Writes the options shared by create requests; the derived operation adds its own arguments and
// then calls create_on_proxy. Without atomic_like_saving, keep_option and partial_directory have
// no effect.
void ZrpTerminalProxyClientOperation::setup(Message* request, bool first_option, bool atomic_like_saving,
                                            bool keep_option, const std::u16string& partial_directory,
                                            bool last_option)
{
    log_debug("vtd::zrptpc::op::setup ...");
    if (request == nullptr) {
        log_debug("vtd::zrptpc::op::setup skipped [req_null].");
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "The given request is null on setup to create operation."));
    }
    // Without a configuration these three stay unset. What counts is whether a text is empty; the
    // value sent is 0 and the text itself is not put into the request. Mind the pairing: a goes
    // with O1, c with O2 and b with O3.
    if (configuration_ != nullptr) {
        if (!configuration_->operation_text_a().empty())
            request->set_u64("O1", 0);
        if (!configuration_->operation_text_c().empty())
            request->set_u64("O2", 0);
        if (!configuration_->operation_text_b().empty())
            request->set_u64("O3", 0);
    }
    request->set_bool("O15", first_option);
    if (atomic_like_saving) {
        request->set_bool("O16", true);
        request->set_bool("O17", true);
        request->set_u16("O21", 6);
        request->set_bool("O25", keep_option);
        if (!request->set_text("O18", u".part.")) {
            log_debug("vtd::zrptpc::op::setup skipped [atomic_like_saving_prefix].");
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a temporary file prefix was failed."));
        }
        if (!request->set_text("O19", u"RAND")) {
            log_debug("vtd::zrptpc::op::setup skipped [atomic_like_saving_suffix].");
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a temporary file suffix was failed."));
        }
        // An empty directory is left out of the request and is not an error.
        if (!partial_directory.empty() && !request->set_text("O23", partial_directory)) {
            log_debug("vtd::zrptpc::op::setup skipped [atomic_like_saving_part_dir].");
            fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Setting a partial dir was failed."));
        }
    }
    request->set_bool("O30", last_option);
    log_debug("vtd::zrptpc::op::setup done.");
}

// Does not go through command(), because there is no op id yet: the proxy assigns it and returns
// it in the response. A failed step throws before op_id_ and kind_ are set, so nothing has been
// registered at that point.
void ZrpTerminalProxyClientOperation::create_on_proxy(std::unique_ptr<Message> request)
{
    // Has to be read before the request is moved into the exchange, as the pointer is empty
    // afterwards.
    const std::uint32_t command_id = request->command_id();
    request->set_term_id(term_id_);
    Exchange exchange;
    exchange.report = &Exchange::throw_on_failure;
    std::unique_ptr<Message> response = exchange.run(*handler_, std::move(request));
    op_id_ = response->op_id();
    kind_ = zrptpipc::subcommand_of(command_id);
    response.reset();
    on_created();
}

// Runs after op_id_ is known, because term id and op id together are what the handler finds the
// operation by. From here on, data messages may arrive on the receiver thread, so a derived class
// must be ready for them before it calls create_on_proxy.
void ZrpTerminalProxyClientOperation::on_created()
{
    if (handler_->register_operation(term_id_, op_id_, this) != 0)
        fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Some error happens on operation created event."));
    log_debug("vtd::zrptpc::op::on_created done (op_id %u op_ind %u).", op_id_, kind_);
}

// Must not let an exception out: release() calls it from a destructor that may run while another
// exception is on its way, and a second one would end the program. Failures are therefore just
// logged.
void ZrpTerminalProxyClientOperation::on_released()
{
    try {
        const std::uint16_t code = handler_->unregister_operation(term_id_, op_id_);
        if (code != 0)
            log_debug("vtd::zrptpc::op::on_released errno %u.", code);
    } catch (...) {
        log_debug("vtd::zrptpc::op::on_released exception.");
    }
}

// Uses up the creator's reference, so the object may be gone when this returns, and also when it
// throws. The caller must not use its pointer afterwards in either case.
void ZrpTerminalProxyClientOperation::release(bool quiet)
{
    log_debug("vtd::zrptpc::op::release ...");
    // Whatever fails on the way, the routing entry and the creator's
    // reference are given up, so a failed release leaks nothing.
    struct Finish {
        ZrpTerminalProxyClientOperation* op;
        ~Finish()
        {
            // The routing entry goes first, so that the handler can hand out no new reference to
            // an object that is about to be deleted. If another thread still holds one,
            // release_reference returns false and the object lives on until that one is given up.
            op->on_released();
            if (op->release_reference()) {
                log_debug("vtd::zrptpc::op::ref_release delete obj ...");
                // Nothing after this may use op or a member; the log call below needs neither.
                delete op;
            }
            log_debug("vtd::zrptpc::op::release done.");
        }
    } finish{this};
    // Left out for an operation that was not started or whose shutdown is already confirmed; then
    // just the release command is sent.
    if (started_ && !shut_down_)
        shutdown(quiet);
    // quiet is not passed on, so a failure here throws even in a quiet release, and the destructor
    // of finish still cleans up.
    release_op();
}

// Refuses data by default; an operation that expects data messages overrides this, as the raw
// listing does.
std::uint16_t ZrpTerminalProxyClientOperation::notify_data(const ZrpTerminalProxyClientDataMessage&)
{
    return code::failure;
}

// Has nothing to wake here; an operation with blocking waits overrides it.
void ZrpTerminalProxyClientOperation::wake() {}

// A negative count is logged and left alone. The caller is not told, so it cannot assume that it
// holds a reference in that case.
void ZrpTerminalProxyClientOperation::retain()
{
    std::lock_guard lock(lock_);
    if (reference_count_ < 0) {
        log_info("vtd::zrptpc::op::ref_retain skipped [unexpedted_ref_count].");
        return;
    }
    ++reference_count_;
}

// Returns true for the one call that takes the count from 1 to 0, and that caller must delete the
// object. It cannot be deleted here, because lock_ is a member and is still held until the return.
// With a count of 2, the first call gives false, the second true, and a third is logged and gives
// false.
bool ZrpTerminalProxyClientOperation::release_reference()
{
    std::lock_guard lock(lock_);
    if (reference_count_ < 1) {
        log_info("vtd::zrptpc::op::ref_release skipped [unexpedted_ref_count].");
        return false;
    }
    return --reference_count_ == 0;
}

}  // namespace zrptpc
