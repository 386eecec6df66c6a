// A copy from the server into a local folder. The receiver assembles data
// messages into events, the dispatcher queues file questions, and the worker
// thread's pump_evt passes one event at a time to the transfer handler.
#pragma once

#include "fs/base/VtfsZrpTransferOptions.h"
#include "zrptpc/ZrpTerminalProxyClientOperation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class VtfsTransferHandler;

namespace zrptpc {

class ZrpTerminalProxyClient;
class ZrpTerminalProxyClientTransferEvent;

class ZrpTerminalProxyClientTransfer : public ZrpTerminalProxyClientOperation {
public:
    using Event = ZrpTerminalProxyClientTransferEvent;
    using EventPtr = std::shared_ptr<ZrpTerminalProxyClientTransferEvent>;

    // Constructs and runs the create sequence; throws (the object is gone
    // then) or returns the transfer with the caller's reference.
    static ZrpTerminalProxyClientTransfer* create_obj(ZrpTerminalProxyClient* client,
                                                      ZrpTerminalProxyClientHandler* handler,
                                                      const fs::VtfsZrpSessionConfiguration* configuration,
                                                      const fs::VtfsZrpTransferOptions& options,
                                                      VtfsTransferHandler* transfer_handler, std::uint16_t term_id,
                                                      const std::u16string& source_host, std::uint16_t source_port,
                                                      const std::list<std::u16string>& sources,
                                                      const std::u16string& destination, bool remote_is_windows);
    ~ZrpTerminalProxyClientTransfer() override;

    // Worker thread: one step of the event pump. The outputs are only ever
    // set. A step without an event waits for one, for a wake (a stop
    // request through the client's wake_operations, a handler thread's
    // end) or for the next idle step that is due: 32 ms after the last
    // tick while an end, an abort or a woken stop is under way; after
    // handled events, 32 ms after the last tick but at most every 250 ms
    // (a stop request that came without a wake); else 1 s.
    void pump_evt(bool& completed, bool& failed, bool& aborted);
    // The last pump_evt handled no event, and none came for a second: the
    // facade then asks whether the transfer still works.
    bool last_step_silent() const { return last_step_silent_; }

    // Dispatcher thread.
    std::uint16_t push_ow_confirm_requested(const std::u16string& source_path, std::uint64_t source_size,
                                            const std::tm& source_time, const std::u16string& target_path,
                                            std::uint64_t target_size, const std::tm& target_time,
                                            const std::u16string& destination_path, EventPtr& event);
    std::uint16_t push_file_confirm_requested(std::uint32_t source_index, const std::u16string& source_path,
                                              bool source_is_directory, std::uint64_t source_size,
                                              const std::tm& source_time, bool target_found,
                                              const std::u16string& target_path, bool target_is_directory,
                                              std::uint64_t target_size, const std::tm& target_time,
                                              const std::u16string& destination_path, EventPtr& event);
    // Despite their names these do not wait: each looks once and gives 0
    // with the answer, 0xFFFB while unanswered, 0xFFFF for no event. The
    // waiting is await_confirm_answer's.
    std::uint16_t wait_for_ow_confirm_response(const EventPtr& event, bool& yes, bool& to_all);
    std::uint16_t wait_for_file_confirm_response(const EventPtr& event, bool& passed);
    // Blocks until the question is answered or `stop` is set (then
    // wake_confirm_waiters must be called to end the wait).
    void await_confirm_answer(const EventPtr& event, const std::atomic<bool>& stop);
    void wake_confirm_waiters();
    // Takes a question that will not be waited for out of the queue.
    void withdraw_confirm(const EventPtr& event);

    // Receiver thread (under the handler's route lock).
    std::uint16_t notify_data(const ZrpTerminalProxyClientDataMessage& message) override;
    std::uint16_t notify_uint32(std::uint32_t value);
    std::uint16_t notify_uint64(std::uint64_t value);
    std::uint16_t notify_str(const std::u16string& text);

    // Questions still queued are answered "no" before the operation goes.
    void on_released() override;
    void wake() override;

    bool abort_performed() const { return abort_performed_; }
    std::size_t queued_events();

private:
    ZrpTerminalProxyClientTransfer(ZrpTerminalProxyClient* client, ZrpTerminalProxyClientHandler* handler,
                                   const fs::VtfsZrpSessionConfiguration* configuration,
                                   const fs::VtfsZrpTransferOptions& options, VtfsTransferHandler* transfer_handler,
                                   std::uint16_t term_id, const std::u16string& source_host,
                                   std::uint16_t source_port, const std::list<std::u16string>& sources,
                                   const std::u16string& destination, bool remote_is_windows);
    void create_sequence();
    void queue_event(EventPtr event);
    // Queues a confirmation question and hands it to `event`; failure for a null one.
    std::uint16_t queue_question(EventPtr question, EventPtr& event);
    void complete_event();
    // The front event, or none; waits for one until `deadline` (none: do
    // not wait) unless wake() is called first.
    EventPtr take_event(const std::chrono::steady_clock::time_point* deadline);
    // How long an empty pump step may wait for an event.
    std::chrono::steady_clock::time_point wait_deadline();
    void handle_evt(Event& event, bool& completed, bool& failed);
    void handle_evt_confirm_ow(Event& event);
    void handle_evt_confirm_ff(Event& event);
    void handle_abort(bool& aborted);
    void answer_pending_confirmations();

    ZrpTerminalProxyClient* client_;
    fs::VtfsZrpTransferOptions options_;
    VtfsTransferHandler* transfer_handler_;
    std::uint32_t last_pump_tick_;
    bool abort_performed_ = false;
    std::u16string source_host_;
    std::uint16_t source_port_;
    std::list<std::u16string> sources_;
    std::u16string destination_;
    bool remote_is_windows_;
    bool completed_ = false;
    bool failed_ = false;
    bool last_step_silent_ = false;
    bool handled_since_idle_ = false;  // an event was handled after the last idle step
    std::uint32_t last_idle_tick_ = 0;
    std::uint32_t last_event_tick_ = 0;

    std::mutex lock_;
    std::condition_variable signal_;
    std::condition_variable answer_signal_;
    std::unique_ptr<Event> under_construction_;
    std::deque<EventPtr> queue_;
    std::uint64_t wakes_ = 0;  // counts wake(), so that a wait sees one that came early
    std::uint64_t wakes_at_idle_ = 0;  // worker: wakes_ at the last idle step
    std::chrono::steady_clock::time_point progress_hold_until_{};
};

}  // namespace zrptpc
