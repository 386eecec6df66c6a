// The proxy's end of the pipe for sending: whole messages under one lock, and
// confirmation requests whose answers the receiver hands back by sequence
// number, so that no thread but the asking one waits for the client.
#pragma once

#include "proxy/WireMessage.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace proxy {

class Channel {
public:
    using Writer = std::function<bool(const char*, std::size_t)>;
    explicit Channel(Writer writer);

    bool send(const std::string& bytes);
    bool send_data(std::uint16_t term_id, std::uint16_t op_id, const WireArg& value);
    bool send_message(const WireMessage& message);

    // Sends `request` (kind 1; the sequence number is set here) and waits for
    // its response. Nothing when the pipe closed or `cancelled` turned true.
    std::optional<WireMessage> ask(WireMessage request, const std::function<bool()>& cancelled = {});
    // Receiver side: a response from the client; false when nobody asked.
    bool deliver(const WireMessage& response);

    void close();
    bool closed() const { return closed_; }
    std::uint64_t bytes_sent() const { return sent_; }

private:
    Writer writer_;
    std::mutex write_lock_;
    std::mutex ask_lock_;
    std::condition_variable answered_;
    std::map<std::uint16_t, std::optional<WireMessage>> waiting_;
    std::uint16_t next_sequence_ = 1;
    std::atomic<bool> closed_{false};
    std::atomic<std::uint64_t> sent_{0};
};

}  // namespace proxy
