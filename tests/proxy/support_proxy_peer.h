// Drives a real zrp-terminal-proxy through the codec as the client does: the
// test thread sends requests and waits for their responses while a reader
// thread collects data messages and answers confirmation requests.
#pragma once

#include "platform/pipe.h"
#include "zrptpipc/_win32/io.h"
#include "zrptpipc/_win32/pipe_endpoint.h"
#include "zrptpipc/cmd/cmd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace proxytest {

using zrptpipc::cmd::Message;

struct DataValue {
    std::uint16_t term = 0, op = 0;
    std::uint32_t type = 0;
    std::uint64_t number = 0;
    std::u16string text;
    std::chrono::steady_clock::time_point arrived;
};

// One transfer notification assembled from its data messages.
struct TransferEvent {
    unsigned command = 0, flags = 0;
    std::uint16_t reason = 0;
    std::uint32_t source_index = 0;
    std::string path;
    std::vector<std::uint64_t> values;
    std::vector<std::string> names;
};

std::string utf8(const std::u16string& s);
std::u16string utf16(const std::string& s);

class ProxyPeer {
public:
    // Starts the staged proxy with ZRP_SERVER_ROOT = `server_root` and connects.
    explicit ProxyPeer(const std::string& server_root, int connect_timeout_ms = 5000);
    ~ProxyPeer();

    bool connected() const { return stream_ != nullptr; }
    pid_t pid() const { return pid_; }

    // Sends `request` (a sequence number is taken) and returns its response,
    // or null when none came within `timeout_ms`.
    std::unique_ptr<Message> call(std::unique_ptr<Message> request, int timeout_ms = 20000);
    std::unique_ptr<Message> call(std::uint32_t id, std::uint16_t term = 0, std::uint16_t op = 0,
                                  const std::function<void(Message&)>& fill = {});

    // Conversation helpers; each asserts nothing and returns what came back.
    bool begin(const std::string& log_path);
    std::uint16_t create_terminal();
    // Connect and wait for the end; the reason of get_result (0xFFFF when none).
    std::uint16_t connect(std::uint16_t term, const std::string& session_id, std::uint64_t limit_bits = ~0ull,
                          bool plain = false);
    std::uint16_t create(std::uint32_t id, std::uint16_t term, const std::function<void(Message&)>& fill);
    // A transfer of `sources` into `destination` as the download creates it.
    std::uint16_t create_transfer(std::uint16_t term, const std::string& destination,
                                  const std::vector<std::string>& sources, const std::string& record = {});
    // Connects a fresh terminal (known host answered yes); its term id or 0.
    std::uint16_t open_session(const std::string& log_path, const std::string& session_id,
                               std::uint64_t limit_bits = ~0ull);
    // Starts, polls is_working until false (or the time is up), shuts down.
    bool run(std::uint16_t term, std::uint16_t op, int timeout_ms = 60000);
    std::pair<std::uint8_t, std::uint16_t> result(std::uint16_t term, std::uint16_t op);
    bool release(std::uint16_t term, std::uint16_t op);
    bool end();

    // Confirmation requests: the handler fills the answer; requests are kept.
    std::function<void(const Message& request, Message& answer)> on_confirm;
    std::vector<std::uint32_t> confirmations() const;

    // When set, data messages are only counted (benchmarks).
    void count_only(bool on) { count_only_ = on; }
    std::uint64_t data_count() const;
    std::vector<DataValue> data(std::uint16_t op) const;
    std::vector<TransferEvent> transfer_events(std::uint16_t op) const;
    // Waits until the reader saw the pipe end (the proxy exited or closed it).
    bool wait_closed(int timeout_ms);
    // Responses whose sequence number was not that of their request.
    int sequence_mismatches() const { return mismatches_; }
    void clear_data();

private:
    void read_loop();
    int send(const Message& m);

    pid_t pid_ = -1;
    std::unique_ptr<platform::PipeStream> stream_;
    std::unique_ptr<zrptpipc::pipe_endpoint> endpoint_;
    zrptpipc::ipc_filter* filter_ = nullptr;
    std::thread reader_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::mutex send_lock_;
    std::deque<std::unique_ptr<Message>> responses_;
    std::vector<DataValue> data_;
    std::vector<std::uint32_t> confirmations_;
    bool closed_ = false;
    int mismatches_ = 0;
    std::atomic<bool> count_only_{false};
    std::uint64_t data_count_ = 0;
};

// Assembles transfer events from data values by the notification rules.
std::vector<TransferEvent> assemble(const std::vector<DataValue>& values);

// The bytes the transfer events report as moved, of every file or of `file`.
std::uint64_t bytes_reported(const std::vector<TransferEvent>& events, const std::string& file = {});
std::uint64_t bytes_reported(const std::vector<DataValue>& values, const std::string& file = {});

// The record file the transfer announced; empty when it announced none.
std::string record_path(const std::vector<TransferEvent>& events);

// Test data helpers.
std::string make_temp_dir(const std::string& tag);
void remove_tree(const std::string& path);
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
std::string sha256_file(const std::string& path);
std::string staged_proxy();

}  // namespace proxytest
