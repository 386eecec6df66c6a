/*
 * Runs one operation's work on its own thread and keeps its outcome under a lock. Stopping is
 * cooperative: stop() only records a reason, which run() has to look at. shutdown() records one if
 * work is still going on, then waits for the thread.
 */
#include "proxy/Operation.h"

#include "proxy/ProxyReasons.h"

namespace proxy {

Operation::Operation(TerminalContext& context, std::uint16_t op_id) : context_(context), op_id_(op_id) {}

Operation::~Operation() { shutdown(); }

bool Operation::start() {
    if (started_.exchange(true)) return false;
    working_ = true;
    thread_ = std::thread([this] {
        run();
        {
            std::lock_guard<std::mutex> g(result_lock_);
            // run() may return without calling finish(); the operation then counts as failed, with
            // exit code 1.
            if (!finished_) {
                finished_ = true;
                exit_code_ = 1;
                reason_ = reason::kInternal;
            }
        }
        // Cleared last, so whoever sees the work ended finds the outcome already set.
        working_ = false;
    });
    return true;
}

void Operation::shutdown() {
    if (working_) stop(reason::kEndedUnexpectedly);
    if (thread_.joinable()) thread_.join();
}

void Operation::stop(std::uint16_t reason) {
    std::uint16_t none = 0;
    // The first reason wins; 0 means no stop, so it is replaced by kUserAbort.
    stop_reason_.compare_exchange_strong(none, reason ? reason : reason::kUserAbort);
}

void Operation::finish(std::uint8_t exit_code, std::uint16_t reason) {
    std::lock_guard<std::mutex> g(result_lock_);
    finished_ = true;
    exit_code_ = exit_code;
    reason_ = reason;
}

void Operation::result(std::uint8_t& exit_code, std::uint16_t& reason) const {
    std::lock_guard<std::mutex> g(result_lock_);
    if (!started_) {
        exit_code = 1;
        reason = reason::kRefused;
        return;
    }
    exit_code = exit_code_;
    reason = reason_;
}

}  // namespace proxy
