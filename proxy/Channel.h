// The proxy's end of the pipe for sending: whole messages under one lock
// (several threads send: responses, operation events, statistics,
// confirmations), and confirmation requests whose answers the receiver hands
// back by sequence number, so that no thread but the asking one waits for the
// client.
#pragma once

#include "proxy/MessageBatch.h"
#include "zrptpipc/cmd/message.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace proxy {

class Channel {
public:
    using Writer = std::function<bool(const char*, std::size_t)>;
    explicit Channel(Writer writer);

    // One message, encoded by the codec and written in one piece.
    bool send(const zrptpipc::cmd::Message& message);
    // Every message of `batch` in one write; the batch is emptied.
    bool send(MessageBatch& batch);
    // Bytes as they are, for the fault that sends a malformed message.
    bool send_raw(const char* bytes, std::size_t size);

    // Sends `request` (a request of the proxy; the sequence number is set
    // here) and waits for its response. Null when the pipe closed or
    // `cancelled` turned true; whoever makes it true calls wake().
    std::unique_ptr<zrptpipc::cmd::Message> ask(std::unique_ptr<zrptpipc::cmd::Message> request,
                                                const std::function<bool()>& cancelled = {});
    // Receiver side: a response from the client; false (and the response
    // left with the caller) when nobody asked for it.
    bool deliver(std::unique_ptr<zrptpipc::cmd::Message>& response);

    // Wakes every ask to look at its `cancelled` again.
    void wake();
    // Longest wait of an ask between two looks at `cancelled`, for a cancel
    // that came without a wake().
    static constexpr std::chrono::milliseconds kLongestWait{1000};

    void close();
    bool closed() const { return closed_; }
    std::uint64_t bytes_sent() const { return sent_; }

private:
    bool write(const std::string& bytes);

    Writer writer_;
    std::mutex write_lock_;
    MessageBatch encoded_;  // under write_lock_
    std::mutex ask_lock_;
    std::condition_variable answered_;
    std::map<std::uint16_t, std::unique_ptr<zrptpipc::cmd::Message>> waiting_;
    std::uint16_t next_sequence_ = 1;
    std::uint64_t wakes_ = 0;  // under ask_lock_
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> sent_{0};
};

}  // namespace proxy
