// One operation of a terminal: created by a create request, started, polled,
// asked for its result and released. The work runs on its own thread, so the
// pipe keeps being served while it runs.
#pragma once

#include "proxy/MessageBatch.h"
#include "proxy/TerminalContext.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace proxy {

class Operation {
public:
    Operation(TerminalContext& context, std::uint16_t op_id);
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Begins the work; false when the operation cannot start (or started already).
    bool start();
    bool is_working() const { return working_; }
    bool started() const { return started_; }
    // Stops what still runs (reason 0x9FFC) and waits for the thread.
    void shutdown();
    void result(std::uint8_t& exit_code, std::uint16_t& reason) const;
    // Asks the work to stop at its next step with this reason.
    void stop(std::uint16_t reason);
    std::uint16_t op_id() const { return op_id_; }

protected:
    virtual void run() = 0;
    // Sets the outcome; the caller has sent every data message before.
    void finish(std::uint8_t exit_code, std::uint16_t reason);
    bool stop_requested() const { return stop_reason_ != 0; }
    std::uint16_t stop_reason() const { return stop_reason_; }
    // Data messages of this operation, gathered to go out in one write.
    MessageBatch batch() const { return MessageBatch(context_.term_id, op_id_); }
    bool send(MessageBatch& messages) { return context_.channel.send(messages); }

    TerminalContext& context_;
    const std::uint16_t op_id_;

private:
    std::thread thread_;
    std::atomic<bool> working_{false}, started_{false};
    std::atomic<std::uint16_t> stop_reason_{0};
    mutable std::mutex result_lock_;
    std::uint8_t exit_code_ = 0;
    std::uint16_t reason_ = 0;
    bool finished_ = false;
};

}  // namespace proxy
