// A command request or response of the pipe protocol as the proxy client
// handles it: the codec's message record behind a small interface that sets
// and reads arguments by their labels ("S17", "OR2").
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zrptpipc {
struct ipc_filter;
namespace cmd {
class Message;
}
}

namespace zrptpc {

class ZrpTerminalProxyClientMessage {
public:
    // Null when the command id is unknown or memory is short.
    static std::unique_ptr<ZrpTerminalProxyClientMessage> create_request(std::uint32_t command_id);
    static std::unique_ptr<ZrpTerminalProxyClientMessage> create_response(std::uint32_t command_id);

    // Takes over a message the codec has received.
    static std::unique_ptr<ZrpTerminalProxyClientMessage> wrap(std::unique_ptr<zrptpipc::cmd::Message> message);

    ~ZrpTerminalProxyClientMessage();
    ZrpTerminalProxyClientMessage(const ZrpTerminalProxyClientMessage&) = delete;
    ZrpTerminalProxyClientMessage& operator=(const ZrpTerminalProxyClientMessage&) = delete;

    bool is_request() const;
    std::uint32_t command_id() const;
    std::uint16_t sequence_number() const;
    void set_sequence_number(std::uint16_t seq);
    std::uint16_t result() const;
    void set_result(std::uint16_t result);
    std::uint16_t term_id() const;
    void set_term_id(std::uint16_t term_id);
    std::uint16_t op_id() const;
    void set_op_id(std::uint16_t op_id);

    // Setters mark the argument present; false when the label is not an
    // argument of that type or the value cannot be stored.
    bool set_bool(std::string_view name, bool value);
    bool set_u8(std::string_view name, std::uint8_t value);
    bool set_u16(std::string_view name, std::uint16_t value);
    bool set_u32(std::string_view name, std::uint32_t value);
    bool set_u64(std::string_view name, std::uint64_t value);
    bool set_text(std::string_view name, std::u16string_view text);
    // Fixed sequences: count and elements, the absent flag stays set.
    bool set_u16_sequence(std::string_view name, std::span<const std::uint16_t> values);
    bool set_text_sequence(std::string_view name, std::span<const std::u16string> values);
    // Growable string sequence: appends one element and marks it present.
    bool append_text(std::string_view name, std::u16string_view text);

    // Readers: false when the argument is absent (the value is then 0/empty).
    bool get_bool(std::string_view name, bool& value) const;
    bool get_u8(std::string_view name, std::uint8_t& value) const;
    bool get_u16(std::string_view name, std::uint16_t& value) const;
    bool get_u32(std::string_view name, std::uint32_t& value) const;
    bool get_u64(std::string_view name, std::uint64_t& value) const;
    bool get_tm(std::string_view name, std::tm& value) const;
    // Reads a string through a buffer of `buffer_units` code units including
    // the terminator. 0 (absent or null reads as empty), or the codec's code
    // (122 when the text does not fit).
    std::uint32_t get_text(std::string_view name, std::u16string& value, std::uint32_t buffer_units = 2048) const;

    // Writes header, family fields and arguments (no frame tokens).
    int encode(zrptpipc::ipc_filter* filter) const;
    // Frees the argument values once written.
    void clear();

    const zrptpipc::cmd::Message& codec_message() const { return *message_; }

private:
    explicit ZrpTerminalProxyClientMessage(std::unique_ptr<zrptpipc::cmd::Message> message);
    std::unique_ptr<zrptpipc::cmd::Message> message_;
};

}  // namespace zrptpc
