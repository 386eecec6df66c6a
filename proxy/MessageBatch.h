// Codec messages encoded into one byte string, so that several messages (an
// event of several data values, a batch of events) reach the pipe in one write
// under the channel's lock and never interleave with another thread's.
#pragma once

#include "zrptpipc/_win32/endpoint.h"
#include "zrptpipc/_win32/io.h"
#include "zrptpipc/cmd/message.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace proxy {

class MessageBatch {
public:
    // The ids given to the data values added with add_uint32 ... add_text.
    explicit MessageBatch(std::uint16_t term_id = 0, std::uint16_t op_id = 0);
    ~MessageBatch();
    MessageBatch(const MessageBatch&) = delete;
    MessageBatch& operator=(const MessageBatch&) = delete;

    // Appends a whole message; false (and nothing appended) when the codec
    // refused it.
    bool add(const zrptpipc::cmd::Message& message);
    bool add(const std::unique_ptr<zrptpipc::cmd::Message>& message) { return message && add(*message); }
    bool add_uint16(std::uint16_t value);
    bool add_uint32(std::uint32_t value);
    bool add_uint64(std::uint64_t value);
    // UTF-8 text, cut to what a text token can carry (see wire_text).
    bool add_text(const std::string& text);
    bool add_text(const std::u16string& text);

    const std::string& bytes() const { return sink_.bytes; }
    std::size_t size() const { return sink_.bytes.size(); }
    bool empty() const { return sink_.bytes.empty(); }
    void clear() { sink_.bytes.clear(); }
    // Drops everything after the first `size` bytes (an event left unfinished).
    void truncate(std::size_t size);

private:
    // A data message encodes the same whatever came before it, so the bytes
    // of the values that come again and again (an event's naming value, a
    // name told as started and then as ended, a file size told twice) are
    // encoded once and copied after.
    struct Memo {
        static constexpr std::size_t kSize = 8;
        std::uint64_t keys[kSize] = {};
        std::string bytes[kSize];
        std::size_t used = 0, next = 0;
        const std::string* find(std::uint64_t key) const;
        void keep(std::uint64_t key, std::string encoded);
    };
    // Appends what `message()` encodes, or the memo's copy of it.
    template <class Make>
    bool add_memo(Memo& memo, std::uint64_t key, Make message);

    struct Sink final : zrptpipc::endpoint {
        std::string bytes;
        long read_some(void*, std::size_t) noexcept override;
        long write_some(const void* buffer, std::size_t count) noexcept override;
    };
    bool reset_filter();

    Sink sink_;
    zrptpipc::ipc_filter* filter_ = nullptr;
    std::uint16_t term_id_, op_id_;
    Memo uint32_memo_, uint64_memo_;
    std::string last_text_, last_text_bytes_;
};

// The proxy's own texts (names, paths, listing lines) as they go on the wire:
// UTF-16, cut below the longest text a token can carry instead of failing.
std::u16string wire_text(const std::string& text);
std::u16string wire_text(std::u16string text);

}  // namespace proxy
