/*
 * Puts outgoing messages from several threads onto one writer and pairs each question with its
 * answer. write_lock_ covers encoding and writing, while ask_lock_ covers the questions still
 * waiting, keyed by sequence number. ask() registers its number, sends, and sleeps until deliver()
 * fills the slot, wake() makes it look at its cancel condition, or the channel closes. A failed
 * write closes the channel just as close() does, so later sends return false.
 */
#include "proxy/Channel.h"

namespace proxy {

using zrptpipc::cmd::Message;

Channel::Channel(Writer writer) : writer_(std::move(writer)) {}

// The caller holds write_lock_.
bool Channel::write(const std::string& bytes) {
    if (!writer_(bytes.data(), bytes.size())) {
        closed_ = true;
        // Taken while write_lock_ is held, so code holding ask_lock_ must not send. The lock keeps
        // an ask that has just checked closed_ from missing this notification.
        std::lock_guard<std::mutex> g(ask_lock_);
        answered_.notify_all();
        return false;
    }
    sent_ += bytes.size();
    return true;
}

bool Channel::send(const Message& message) {
    if (closed_) return false;
    std::lock_guard<std::mutex> g(write_lock_);
    encoded_.clear();
    if (!encoded_.add(message)) return false;
    return write(encoded_.bytes());
}

bool Channel::send(MessageBatch& batch) {
    if (batch.empty()) return true;
    if (closed_) {
        batch.clear();
        return false;
    }
    std::lock_guard<std::mutex> g(write_lock_);
    bool ok = write(batch.bytes());
    batch.clear();
    return ok;
}

bool Channel::send_raw(const char* bytes, std::size_t size) {
    if (closed_) return false;
    std::lock_guard<std::mutex> g(write_lock_);
    return write(std::string(bytes, size));
}

std::unique_ptr<Message> Channel::ask(std::unique_ptr<Message> request, const std::function<bool()>& cancelled) {
    if (!request) return nullptr;
    std::uint16_t seq;
    {
        std::lock_guard<std::mutex> g(ask_lock_);
        seq = next_sequence_;
        // Numbers run from 1 to 65534: after 65534 comes 1, so 0 and 65535 are not given out.
        next_sequence_ = next_sequence_ >= 65534 ? 1 : next_sequence_ + 1;
        // The empty slot must exist before the request goes out, or a quick answer would find no
        // question in deliver().
        waiting_[seq];
    }
    request->set_sequence(seq);
    if (!send(*request)) {
        std::lock_guard<std::mutex> g(ask_lock_);
        waiting_.erase(seq);
        return nullptr;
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
            return nullptr;
        }
        // A changed count ends the wait without an answer, and the loop then calls cancelled
        // again.
        const std::uint64_t seen = wakes_;
        answered_.wait_for(g, kLongestWait, [&] { return it->second || closed_ || wakes_ != seen; });
    }
}

bool Channel::deliver(std::unique_ptr<Message>& response) {
    if (!response) return false;
    std::lock_guard<std::mutex> g(ask_lock_);
    auto it = waiting_.find(response->sequence());
    // Only the question that was asked, and only once.
    if (it == waiting_.end() || it->second) return false;
    it->second = std::move(response);
    answered_.notify_all();
    return true;
}

void Channel::wake() {
    {
        std::lock_guard<std::mutex> g(ask_lock_);
        ++wakes_;
    }
    answered_.notify_all();
}

void Channel::close() {
    closed_ = true;
    std::lock_guard<std::mutex> g(ask_lock_);
    answered_.notify_all();
}

}  // namespace proxy
