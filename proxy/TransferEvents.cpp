/*
 * Gathers transfer notifications into one pending batch and sends them over the channel together.
 * Events other than byte counts go through emit, which first tells the bytes held back, then adds
 * the event whole and writes when the batch is large, old or must go now. Byte counts take their
 * own way through transferred. No lock is taken here, so calls must not overlap.
 */
#include "proxy/TransferEvents.h"

#include "zrptpipc/events.h"

namespace proxy {

namespace {
namespace ev = zrptpipc::transfer_event;
// Each event opens with its naming value: command code, flags and, for a
// file failure, the reason.
constexpr std::uint32_t file_event(std::uint8_t flags, std::uint16_t reason = 0) {
    return zrptpipc::event_naming(ev::command_file, flags, reason);
}
constexpr std::uint32_t operation_event(std::uint8_t flags) {
    return zrptpipc::event_naming(ev::command_operation, flags);
}
}  // namespace

template <class Fill>
bool TransferEvents::add(Fill fill) {
    // The age of the batch is that of its oldest event, so the clock is set only when nothing
    // waits yet.
    if (pending_.empty()) first_ = Clock::now();
    const std::size_t before = pending_.size();
    if (fill(pending_)) return true;
    // A fill that fails halfway, say at the third name of a list, leaves values behind; cutting
    // back to the old size keeps half an event from being sent.
    pending_.truncate(before);
    return false;
}

template <class Fill>
bool TransferEvents::emit(Fill fill, bool now) {
    if (!tell_held() || !add(fill)) return false;
    if (now || pending_.size() >= 64 * 1024) return flush();
    return flush_if_old();
}

bool TransferEvents::files_accepted(std::uint64_t size, std::uint64_t transfer_size, const std::vector<std::string>& names) {
    return emit([&](MessageBatch& out) {
        if (!out.add_uint32(operation_event(ev::files_accepted)) || !out.add_uint64(size) || !out.add_uint64(transfer_size) ||
            !out.add_uint64(names.size()))
            return false;
        for (const auto& n : names)
            if (!out.add_text(n)) return false;
        return true;
    });
}

bool TransferEvents::folders_accepted(std::uint64_t folders, std::uint64_t empty_folders) {
    return emit([&](MessageBatch& out) {
        return out.add_uint32(operation_event(ev::directories_accepted)) && out.add_uint64(folders) && out.add_uint64(empty_folders);
    });
}

bool TransferEvents::listed(std::uint64_t size, std::uint64_t transfer_size) {
    return emit([&](MessageBatch& out) {
        return out.add_uint32(operation_event(ev::listed)) && out.add_uint64(size) && out.add_uint64(transfer_size);
    });
}

bool TransferEvents::record_path(const std::string& path) {
    return emit([&](MessageBatch& out) { return out.add_uint32(operation_event(ev::record_path)) && out.add_text(path); });
}

bool TransferEvents::started(const std::string& name, std::uint64_t size) {
    return emit([&](MessageBatch& out) {
        return out.add_uint32(file_event(ev::file_transfer_started)) && out.add_text(name) && out.add_uint64(size);
    });
}

bool TransferEvents::transferred(std::uint64_t bytes) {
    held_bytes_ += bytes;
    // With the last count told at 0 ms, counts of 10 and 20 bytes at 30 and 60 ms are only added
    // up; one of 5 at 110 ms sends 35.
    if (Clock::now() - bytes_told_ < kBytesInterval) return true;
    return tell_held() && flush();
}

bool TransferEvents::tell_held() {
    if (held_bytes_ == 0) return true;
    if (!add([&](MessageBatch& out) {
            return out.add_uint32(file_event(ev::bytes_transferred)) && out.add_uint64(held_bytes_);
        }))
        return false;
    // Cleared only after the count was added, so a failed add keeps the bytes for the next try.
    held_bytes_ = 0;
    bytes_told_ = Clock::now();
    return true;
}

bool TransferEvents::ended(const std::string& name) {
    return emit([&](MessageBatch& out) { return out.add_uint32(file_event(ev::file_transfer_ended)) && out.add_text(name); });
}

bool TransferEvents::failed(const std::string& name, std::uint16_t reason, std::uint32_t source_index) {
    return emit([&](MessageBatch& out) {
        return out.add_uint32(file_event(ev::file_failed, reason)) && out.add_uint32(source_index) && out.add_text(name);
    });
}

bool TransferEvents::completed() {
    return emit([](MessageBatch& out) { return out.add_uint32(file_event(ev::operation_completed)); }, true);
}

bool TransferEvents::operation_failed() {
    return emit([](MessageBatch& out) { return out.add_uint32(file_event(ev::operation_failed)); }, true);
}

bool TransferEvents::flush_if_old() {
    const auto now = Clock::now();
    // Held bytes alone fall due 120 ms after the last count, the 100 ms interval plus the 20 ms
    // hold.
    const bool bytes_due = held_bytes_ != 0 && now - bytes_told_ >= kBytesInterval + kHold;
    if (!bytes_due && (pending_.empty() || now - first_ < kHold)) return true;
    return flush();
}

std::optional<std::chrono::steady_clock::time_point> TransferEvents::due() const {
    std::optional<Clock::time_point> at;
    // The earlier deadline wins: an event waiting since 1000 ms is due at 1020, ahead of bytes
    // last told at 950, due at 1070.
    if (!pending_.empty()) at = first_ + kHold;
    // Held bytes wait kHold beyond their interval: the writer's next report,
    // due about then, tells them at once, without a wake-up of their own.
    const auto bytes_at = bytes_told_ + kBytesInterval + kHold;
    if (held_bytes_ != 0 && (!at || bytes_at < *at)) at = bytes_at;
    return at;
}

// When the held count cannot be added, nothing is sent.
bool TransferEvents::flush() { return tell_held() && channel_.send(pending_); }

}  // namespace proxy
