#include "proxy/Channel.h"

#include "proxy/WireWriter.h"

#include <chrono>

namespace proxy {

Channel::Channel(Writer writer) : writer_(std::move(writer)) {}

bool Channel::send(const std::string& bytes) {
    if (closed_) return false;
    std::lock_guard<std::mutex> g(write_lock_);
    if (!writer_(bytes.data(), bytes.size())) {
        closed_ = true;
        answered_.notify_all();
        return false;
    }
    sent_ += bytes.size();
    return true;
}

bool Channel::send_data(std::uint16_t term_id, std::uint16_t op_id, const WireArg& value) {
    return send(WireWriter::data(term_id, op_id, value));
}

bool Channel::send_message(const WireMessage& message) { return send(WireWriter::encode(message)); }

std::optional<WireMessage> Channel::ask(WireMessage request, const std::function<bool()>& cancelled) {
    std::uint16_t seq;
    {
        std::lock_guard<std::mutex> g(ask_lock_);
        seq = next_sequence_;
        next_sequence_ = next_sequence_ >= 65534 ? 1 : next_sequence_ + 1;
        waiting_[seq];
    }
    request.kind = kRequest;
    request.sequence = seq;
    if (!send_message(request)) {
        std::lock_guard<std::mutex> g(ask_lock_);
        waiting_.erase(seq);
        return std::nullopt;
    }
    std::unique_lock<std::mutex> g(ask_lock_);
    for (;;) {
        auto it = waiting_.find(seq);
        if (it->second) {
            auto answer = std::move(it->second);
            waiting_.erase(it);
            return answer;
        }
        if (closed_ || (cancelled && cancelled())) {
            waiting_.erase(it);
            return std::nullopt;
        }
        answered_.wait_for(g, std::chrono::milliseconds(20));
    }
}

bool Channel::deliver(const WireMessage& response) {
    std::lock_guard<std::mutex> g(ask_lock_);
    auto it = waiting_.find(response.sequence);
    if (it == waiting_.end() || it->second) return false;
    it->second = response;
    answered_.notify_all();
    return true;
}

void Channel::close() {
    closed_ = true;
    std::lock_guard<std::mutex> g(ask_lock_);
    answered_.notify_all();
}

}  // namespace proxy
