/*
 * Encodes messages by running the codec over a filter whose endpoint appends to a string in
 * memory. An encode notes the length first, so a refused message is cut off again and the filter
 * rebuilt. Repeated 32-bit and 64-bit values and a repeated last text skip the codec and are
 * appended from stored bytes, which works because the ids stay fixed for the batch's life.
 */
#include "proxy/MessageBatch.h"

#include "proxy/Utf16.h"
#include "zrptpipc/cmd/message_io.h"
#include "platform/platform.h"

#include <algorithm>
#include <cerrno>

namespace proxy {

namespace {
// L counts the NUL and must stay below 65535.
constexpr std::size_t kMaxTextUnits = 65533;
}  // namespace

std::u16string wire_text(std::u16string text) {
    // 65533 units and the NUL give L = 65534, the largest count below 65535.
    if (text.size() > kMaxTextUnits) text.resize(kMaxTextUnits);
    return text;
}

std::u16string wire_text(const std::string& text) { return wire_text(from_utf8(text)); }

long MessageBatch::Sink::read_some(void*, std::size_t) noexcept {
    platform::set_last_error(EBADF);  // a batch is only written
    return -1;
}

long MessageBatch::Sink::write_some(const void* buffer, std::size_t count) noexcept {
    // An exception leaving a noexcept function would end the process, so failed growth becomes an
    // error return.
    try {
        bytes.append(static_cast<const char*>(buffer), count);
    } catch (...) {
        platform::set_last_error(ENOMEM);
        return -1;
    }
    return static_cast<long>(count);
}

MessageBatch::MessageBatch(std::uint16_t term_id, std::uint16_t op_id) : term_id_(term_id), op_id_(op_id) {
    reset_filter();
}

// The filter was given a pointer to sink_, which is still alive while the destructor's body runs.
MessageBatch::~MessageBatch() { zrptpipc::ipc_filter_delete(filter_); }

bool MessageBatch::reset_filter() {
    zrptpipc::ipc_filter_delete(filter_);
    filter_ = zrptpipc::ipc_filter_create(0, &sink_, &sink_);
    return filter_ != nullptr;
}

void MessageBatch::truncate(std::size_t size) {
    if (size < sink_.bytes.size()) sink_.bytes.resize(size);
}

bool MessageBatch::add(const zrptpipc::cmd::Message& message) {
    if (!filter_ && !reset_filter()) return false;
    const std::size_t before = sink_.bytes.size();
    if (zrptpipc::cmd::send_message(filter_, message) == 0) return true;
    // A message cut short leaves its kind on the filter's frame stack.
    truncate(before);
    // Should this fail, filter_ is null and the next add() tries again.
    reset_filter();
    return false;
}

const std::string* MessageBatch::Memo::find(std::uint64_t key) const {
    // Only used slots count: unused keys are 0 and would match the value 0 with empty bytes.
    for (std::size_t i = 0; i < used; ++i)
        if (keys[i] == key) return &bytes[i];
    return nullptr;
}

void MessageBatch::Memo::keep(std::uint64_t key, std::string encoded) {
    keys[next] = key;
    bytes[next] = std::move(encoded);
    next = (next + 1) % kSize;
    // When next wraps from 7 to 0, used becomes 8 and stays there; the ninth value then overwrites
    // slot 0.
    used = std::max(used, next == 0 ? kSize : next);
}

template <class Make>
bool MessageBatch::add_memo(Memo& memo, std::uint64_t key, Make message) {
    if (const std::string* known = memo.find(key)) {
        sink_.bytes += *known;
        return true;
    }
    const std::size_t before = sink_.bytes.size();
    if (!add(message())) return false;
    memo.keep(key, sink_.bytes.substr(before));
    return true;
}

bool MessageBatch::add_uint16(std::uint16_t value) {
    return add(zrptpipc::cmd::Message::data_uint16(term_id_, op_id_, value));
}

bool MessageBatch::add_uint32(std::uint32_t value) {
    return add_memo(uint32_memo_, value, [&] { return zrptpipc::cmd::Message::data_uint32(term_id_, op_id_, value); });
}

bool MessageBatch::add_uint64(std::uint64_t value) {
    return add_memo(uint64_memo_, value, [&] { return zrptpipc::cmd::Message::data_uint64(term_id_, op_id_, value); });
}

bool MessageBatch::add_text(const std::string& text) {
    // last_text_ starts empty, so without the first test an initial empty text would match and
    // append nothing.
    if (!last_text_bytes_.empty() && text == last_text_) {
        sink_.bytes += last_text_bytes_;
        return true;
    }
    const std::size_t before = sink_.bytes.size();
    if (!add_text(from_utf8(text))) return false;
    last_text_ = text;
    last_text_bytes_ = sink_.bytes.substr(before);
    return true;
}

bool MessageBatch::add_text(const std::u16string& text) {
    return add(zrptpipc::cmd::Message::data_nts(term_id_, op_id_, wire_text(text)));
}

}  // namespace proxy
