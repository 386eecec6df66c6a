// Carries every command after start-up: one request in flight at a time,
// queued for the sender and answered by the response the receiver parks
// here. Routes data messages to registered operations or to the terminal
// event assembly, and notices when one of its threads has ended.
#pragma once

#include "zrptpc/ZrpTerminalProxyClientDataMessage.h"
#include "zrptpipc/codes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zrptpipc {
struct ipc_filter;
}

namespace zrptpc {

class ZrpTerminalProxyClient;
class ZrpTerminalProxyClientDispatchedEvent;
class ZrpTerminalProxyClientEventDispatcher;
class ZrpTerminalProxyClientMessage;
class ZrpTerminalProxyClientOperation;
class ZrpTerminalProxyClientReceiver;
class ZrpTerminalProxyClientSender;
class ZrpTerminalProxyClientTerminalEvent;

// Result codes of the handler and its threads (0 success, 0xFFFB busy, ...).
namespace code = zrptpipc::result;

class ZrpTerminalProxyClientHandler {
public:
    using Message = ZrpTerminalProxyClientMessage;

    // Creates and starts the dispatcher, the receiver and the sender; null
    // when any of them could not be made.
    static ZrpTerminalProxyClientHandler* create(zrptpipc::ipc_filter* filter, ZrpTerminalProxyClient* client);
    virtual ~ZrpTerminalProxyClientHandler();

    std::uint16_t next_sequence_number(std::uint16_t& seq);

    // Time-outs in ms: 0 = do not wait, negative = no limit. On success the
    // handler takes the request; otherwise it stays with the caller.
    std::uint16_t push_cmd_req(std::unique_ptr<Message>& request, bool non_throwing, std::int32_t timeout_ms);
    std::uint16_t push_cmd_resp(std::unique_ptr<Message>& response, bool non_throwing, std::int32_t timeout_ms);
    bool check_errors(bool non_throwing);

    std::uint16_t register_operation(std::uint16_t term_id, std::uint16_t op_id, ZrpTerminalProxyClientOperation* op);
    std::uint16_t unregister_operation(std::uint16_t term_id, std::uint16_t op_id);
    // The registered operation with one more reference for the caller (who
    // gives it up with release_reference), or null.
    ZrpTerminalProxyClientOperation* retain_operation(std::uint16_t term_id, std::uint16_t op_id);
    static void release_reference(ZrpTerminalProxyClientOperation* op);

    // Gives up the request in flight after its fetch timed out (a quiet
    // close): its late response is then dropped instead of parked.
    void abandon_pending();

    // Tells sender, receiver and dispatcher to stop, without waiting.
    void shutdown();
    void join();
    // Ends the pipe so that a receiver blocked in a read returns.
    void break_pipe();
    // Waits up to `limit` for a stopped sender to have written its queue.
    bool wait_sender_finished(std::chrono::milliseconds limit);

    // Receiver thread.
    std::uint16_t deliver_response(std::unique_ptr<Message>& response);
    std::uint16_t deliver_request(std::unique_ptr<Message>& request);
    std::uint16_t recv_data(const ZrpTerminalProxyClientDataMessage& message);

    // Dispatcher thread.
    std::uint16_t push_response(std::unique_ptr<Message>& response);

    // A thread has ended: wakes every waiter so that it looks again, and
    // tells the client.
    void notify_thread_ended();
    // Wakes the command waits and the waits of every registered operation
    // (any thread), so that they look at their conditions again.
    void wake_waiters();

    std::u16string working_directory() const;
    void set_working_directory(const std::u16string& path);

    ZrpTerminalProxyClient* client() const { return client_; }
    zrptpipc::ipc_filter* filter() const { return filter_; }
    bool receiver_running() const;

private:
    ZrpTerminalProxyClientHandler(zrptpipc::ipc_filter* filter, ZrpTerminalProxyClient* client);
    bool wait_command_signal(std::unique_lock<std::mutex>& lock, const char* name, std::uint64_t start_ns,
                             std::int32_t timeout_ms, bool& timed_out);
    void terminal_uint32(std::uint32_t value);
    void terminal_uint16(std::uint16_t value);
    void terminal_uint64(std::uint64_t value);
    void terminal_string(const std::u16string& text);
    void deliver_terminal_event();

    zrptpipc::ipc_filter* filter_;
    ZrpTerminalProxyClient* client_;
    mutable std::mutex working_directory_lock_;
    std::u16string working_directory_;
    std::unique_ptr<ZrpTerminalProxyClientEventDispatcher> dispatcher_;
    std::unique_ptr<ZrpTerminalProxyClientSender> sender_;
    std::unique_ptr<ZrpTerminalProxyClientReceiver> receiver_;

    std::mutex command_lock_;
    std::condition_variable command_signal_;
    std::shared_ptr<Message> pending_request_;
    std::uint32_t pending_command_id_ = 0;
    std::uint16_t pending_sequence_number_ = 0;
    std::unique_ptr<Message> parked_response_;
    bool abandoned_ = false;
    std::uint32_t abandoned_command_id_ = 0;
    std::uint16_t abandoned_sequence_number_ = 0;

    std::mutex route_lock_;
    std::map<std::uint32_t, ZrpTerminalProxyClientOperation*> operations_;
    std::unique_ptr<ZrpTerminalProxyClientTerminalEvent> terminal_event_;
};

}  // namespace zrptpc
