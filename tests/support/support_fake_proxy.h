// A scripted in-process peer: the proxy's side of a socket pair, built with
// the codec. Requests of the client are answered by the rule registered for
// their command id (default: result 0 and the usual ids); the test can also
// send data messages and confirmation requests, or end the pipe, at any time.
#pragma once

#include "platform/pipe.h"
#include "zrptpipc/_win32/io.h"
#include "zrptpipc/_win32/pipe_endpoint.h"
#include "zrptpipc/cmd/cmd.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zrptest {

using zrptpipc::cmd::Message;

class FakeProxy {
public:
    // A rule answers one request: it may send any number of messages (also
    // none), through respond() or send().
    using Rule = std::function<void(FakeProxy&, const Message& request)>;

    static constexpr std::uint16_t kTermId = 5;
    static constexpr pid_t kPid = 4242;

    FakeProxy();
    ~FakeProxy();

    // The client's end; call once, before start().
    std::unique_ptr<platform::PipeStream> client_stream();
    void start();

    void on(std::uint32_t id, Rule rule);
    // Leaves requests of `id` unanswered.
    void ignore(std::uint32_t id);

    // The default answer: result 0, the echoed ids, and for create requests
    // the term id 5 or the next op id.
    void respond(const Message& request, const std::function<void(Message&)>& fill = {}, std::uint16_t result = 0);
    void send(const Message& message);
    void send_u16(std::uint16_t term, std::uint16_t op, std::uint16_t value);
    void send_u32(std::uint16_t term, std::uint16_t op, std::uint32_t value);
    void send_u64(std::uint16_t term, std::uint16_t op, std::uint64_t value);
    void send_text(std::uint16_t term, std::uint16_t op, const std::u16string& text);
    void send_bool(std::uint16_t term, std::uint16_t op, bool value);
    // Sends a request of the proxy (a confirmation) with a fresh sequence number.
    void send_request(std::unique_ptr<Message> request);
    // Ends the pipe as a crashed proxy would; close_later does it from a
    // thread of the peer after `delay` (joined when the peer goes).
    void close();
    void close_later(std::chrono::milliseconds delay);

    // What the client sent, in order.
    std::vector<std::uint32_t> received_ids();
    std::size_t count(std::uint32_t id);
    // The last request of `id` and the responses to our requests (copies are
    // not possible, so the peer keeps them; they stay valid until destruction).
    const Message* last(std::uint32_t id);
    const Message* wait_for(std::uint32_t id, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            std::size_t nth = 1);
    std::uint16_t last_op_id() const { return next_op_id_ - 1; }

private:
    void run();
    void default_rule(const Message& request);

    int peer_fd_ = -1;
    std::unique_ptr<platform::PipeStream> client_;
    std::unique_ptr<platform::PipeStream> stream_;
    std::unique_ptr<zrptpipc::pipe_endpoint> endpoint_;
    zrptpipc::ipc_filter* filter_ = nullptr;
    std::thread thread_;
    std::thread closer_;
    std::mutex write_lock_;
    std::mutex lock_;
    std::condition_variable signal_;
    std::map<std::uint32_t, Rule> rules_;
    std::vector<std::unique_ptr<Message>> received_;
    std::uint16_t next_op_id_ = 11;
};

}  // namespace zrptest
