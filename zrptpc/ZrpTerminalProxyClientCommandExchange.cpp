/*
 * Runs one command round trip in a fixed order of sequence number, push, fetch and result check,
 * stopping at the first step that fails. Progress and failures both go through the optional report
 * callback, so a nonzero result yields pushed, received and result_not_zero before the null
 * return. A report that throws, as throw_on_failure does for failed steps, leaves run at that
 * point.
 */
#include "zrptpc/ZrpTerminalProxyClientCommandExchange.h"

#include "zrptpc/ZrpError.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"

namespace zrptpc {

std::unique_ptr<ZrpTerminalProxyClientMessage> ZrpTerminalProxyClientCommandExchange::run(
    ZrpTerminalProxyClientHandler& handler, std::unique_ptr<ZrpTerminalProxyClientMessage> request) const
{
    auto failed = [this](Step step) -> std::unique_ptr<ZrpTerminalProxyClientMessage> {
        if (report)
            report(step);
        return nullptr;
    };
    std::uint16_t seq = 0;
    if (handler.next_sequence_number(seq) != 0)
        return failed(Step::sequence_failed);
    // The number must be in the request before the push hands it to the handler.
    request->set_sequence_number(seq);
    if (handler.push_cmd_req(request, non_throwing, push_timeout_ms) != code::success)
        return failed(Step::push_failed);
    if (report)
        report(Step::pushed);
    std::unique_ptr<ZrpTerminalProxyClientMessage> response;
    const std::uint16_t fetched = handler.push_cmd_resp(response, non_throwing, fetch_timeout_ms);
    if (fetched != code::success) {
        auto none = failed(Step::fetch_failed);
        // Only a busy fetch gives the request up; other failures leave it alone. A report that
        // throws skips this.
        if (abandon_on_timeout && fetched == code::busy)
            handler.abandon_pending();
        return none;
    }
    if (report)
        report(Step::received);
    if (check_result && response->result() != 0)
        return failed(Step::result_not_zero);
    return response;
}

void ZrpTerminalProxyClientCommandExchange::throw_on_failure(Step step)
{
    // The failure cases have no break because fail is relied on to throw; otherwise they would
    // fall through into the next text.
    switch (step) {
    case Step::sequence_failed: fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Generating command sequence was failed."));
    case Step::push_failed: fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Pushing a command request was failed."));
    case Step::fetch_failed: fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "Fetching the next command response was failed."));
    case Step::result_not_zero: fail(QT_TRANSLATE_NOOP("ZrpTerminalProxyClient", "The result of a command sequence is not successfull."));
    case Step::pushed:
    case Step::received: break;
    }
}

}  // namespace zrptpc
