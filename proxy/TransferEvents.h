// The data messages of transfer notifications, one event per send so that an
// event's values never interleave with another event of the same operation.
// Byte counts are told at most every kBytesInterval: those that come sooner
// are added up and told with the first count after the interval, kHold
// after the interval at the latest, or before the next event
// of any other kind, so that the sum stays exact and every file's counts lie
// between its start and its end.
#pragma once

#include "proxy/Channel.h"
#include "proxy/MessageBatch.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace proxy {

class TransferEvents {
public:
    TransferEvents(Channel& channel, std::uint16_t term_id, std::uint16_t op_id)
        : channel_(channel), pending_(term_id, op_id) {}

    bool files_accepted(std::uint64_t size, std::uint64_t transfer_size, const std::vector<std::string>& names);
    bool folders_accepted(std::uint64_t folders, std::uint64_t empty_folders);
    bool listed(std::uint64_t size, std::uint64_t transfer_size);
    bool record_path(const std::string& path);
    bool started(const std::string& name, std::uint64_t size);
    bool transferred(std::uint64_t bytes);
    bool ended(const std::string& name);
    bool failed(const std::string& name, std::uint16_t reason, std::uint32_t source_index);
    bool completed();
    bool operation_failed();

    // Events are gathered and written together, at the latest kHold after the
    // first one waits, so that a tree of small files does not cost a write
    // per event. flush() before anything that may block (it tells the byte
    // count held back too).
    static constexpr std::chrono::milliseconds kHold{20};
    // A byte count is told alone and written at once: the next one is an
    // interval away. The client's view shows them at most every 75 ms.
    static constexpr std::chrono::milliseconds kBytesInterval{100};
    bool flush();
    bool flush_if_old();
    // When the events gathered or the bytes held back are due to go out;
    // none when nothing waits.
    std::optional<std::chrono::steady_clock::time_point> due() const;

private:
    using Clock = std::chrono::steady_clock;
    // Tells the bytes held back, if any, as one count.
    bool tell_held();
    // Adds one event's values to the pending messages: `fill` adds them all,
    // or the event is taken back whole.
    template <class Fill>
    bool add(Fill fill);
    // add(), then written when due.
    template <class Fill>
    bool emit(Fill fill, bool now = false);
    Channel& channel_;
    MessageBatch pending_;
    std::chrono::steady_clock::time_point first_{};
    std::uint64_t held_bytes_ = 0;
    Clock::time_point bytes_told_{};  // when the last count was told
};

}  // namespace proxy
