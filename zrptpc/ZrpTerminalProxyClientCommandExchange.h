// One command request and its response through the handler: take a sequence
// number, push the request, fetch the response and check its result. Each
// caller keeps its own log lines and failure texts: the exchange reports every
// step it reaches to `report`, which may log or throw; when a step fails and
// `report` returns, run() returns null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zrptpc {

class ZrpTerminalProxyClientHandler;
class ZrpTerminalProxyClientMessage;

class ZrpTerminalProxyClientCommandExchange {
public:
    enum class Step {
        sequence_failed,
        push_failed,
        pushed,
        fetch_failed,
        received,
        result_not_zero,
    };

    // The handler's error checks return codes instead of throwing.
    bool non_throwing = false;
    // Handler time-outs in ms: 0 = do not wait, negative = no limit.
    std::int32_t push_timeout_ms = -1;
    std::int32_t fetch_timeout_ms = -1;
    // A fetch that timed out gives the request up, so that its late
    // response is dropped.
    bool abandon_on_timeout = false;
    bool check_result = true;
    std::function<void(Step)> report;

    std::unique_ptr<ZrpTerminalProxyClientMessage> run(ZrpTerminalProxyClientHandler& handler,
                                                       std::unique_ptr<ZrpTerminalProxyClientMessage> request) const;

    // The failure texts every throwing command uses; steps that are not
    // failures throw nothing.
    static void throw_on_failure(Step step);
};

}  // namespace zrptpc
