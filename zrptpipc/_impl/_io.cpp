/*
 * Encodes and decodes the tokens of the IPC stream: a value travels as an opening half, a payload
 * and a closing half that repeats the code. The public value functions funnel into write_fixed and
 * read_fixed, or into write_nts_token and read_nts, which build on write_half, read_token_header
 * and read_footer. Message headers are plain sequences of such value tokens, and frame tokens
 * enclose a message, with one stack of open kinds per direction. A step that fails ends the call
 * at once, and bytes already written or read before it are not taken back.
 */
#include "zrptpipc/_impl/_io.h"

#include <bit>
#include <cstring>

#include "zrptpipc/codes.h"
#include "zrptpipc/diag.h"

namespace zrptpipc {
namespace {

constexpr const wchar_t* kModule = L"zrptpipc/_impl/_io";

// Lowest byte first whatever the host order: 0x1234 with size 2 becomes 34 12. Size may be at most
// 8, since a shift by 64 or more is undefined.
void put_le(std::uint8_t* out, std::uint64_t value, std::size_t size) noexcept {
    for (std::size_t i = 0; i < size; ++i)
        out[i] = std::uint8_t(value >> (8 * i));
}

// Reverse of put_le: 34 12 gives 0x1234.
std::uint64_t get_le(const std::uint8_t* in, std::size_t size) noexcept {
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // 32 or more.
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint64_t(in[i]) << (8 * i);
    return value;
}

// One token half: code and flags, then the length word when the rule says so.
int write_half(ipc_filter* filter, std::uint8_t code, std::uint8_t flags, std::uint16_t length) noexcept {
    const std::uint8_t head[2] = {code, flags};
    ZRPTPIPC_TRY(ipc_write(filter, head, sizeof head));
    // Recorded once the two-byte half is out, so a failure in the length word below still leaves
    // this code as the last one sent.
    filter->last_code_sent = code;
    // The readers apply the same rule to the same two bytes. If the sides disagreed, the length
    // word would be taken for payload. When the rule says no, the length argument is dropped.
    if (header_has_length(code, flags)) {
        std::uint8_t word[2];
        put_le(word, length, 2);
        ZRPTPIPC_TRY(ipc_write(filter, word, sizeof word));
    }
    return 0;
}

// Shared body of the fixed-size writers. For a uint16 of 0x0102 the payload is 02 01, between an
// opening half and a closing half of the same code.
int write_fixed(ipc_filter* filter, std::uint8_t code, std::uint64_t value, std::size_t size) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Eight bytes hold the widest value, a uint64; only the first size bytes are filled and sent.
    std::uint8_t payload[8];
    put_le(payload, value, size);
    ZRPTPIPC_TRY(write_half(filter, code, flag_value, 0));
    ZRPTPIPC_TRY(ipc_write(filter, payload, size));
    ZRPTPIPC_TRY(write_half(filter, code, flag_value | flag_closing, 0));
    return 0;
}

// An opening value half: the expected code, flag 0x80 and not the closing flag.
bool opening_ok(std::uint8_t code, std::uint8_t flags, std::uint8_t expected) noexcept {
    // Other flag bits are let through, which is how the null flag of a string reaches read_nts.
    return code == expected && (flags & flag_value) != 0 && (flags & flag_closing) == 0;
}

// Footer: flag 0x10 first, then the length word under the rule, then the
// expected code and flag 0x80.
int read_footer(ipc_filter* filter, std::uint8_t expected, std::uint8_t* flags_out, std::uint16_t* length_out) noexcept {
    std::uint8_t half[2];
    ZRPTPIPC_TRY(ipc_read(filter, half, sizeof half));
    filter->last_code_received = half[0];
    // Tested before the length word, so a half that is no footer fails without a read for two more
    // bytes.
    if ((half[1] & flag_closing) == 0)
        return ZRPTPIPC_FAIL(error_malformed);
    std::uint16_t length = 0;
    if (header_has_length(half[0], half[1])) {
        std::uint8_t word[2];
        ZRPTPIPC_TRY(ipc_read(filter, word, sizeof word));
        length = std::uint16_t(get_le(word, 2));
    }
    // The code is compared only now, so on a mismatch the length word, if there was one, has
    // already been consumed.
    if (half[0] != expected || (half[1] & flag_value) == 0)
        return ZRPTPIPC_FAIL(error_malformed);
    if (flags_out)
        *flags_out = half[1];
    if (length_out)
        *length_out = length;
    return 0;
}

// Shared body of the fixed-size readers. The size comes from the caller and not from the stream,
// and must be at most 8 to fit the payload array.
int read_fixed(ipc_filter* filter, std::uint8_t expected, std::uint64_t* value, std::size_t size) noexcept {
    if (!filter || !value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::uint8_t code = 0, flags = 0;
    std::uint16_t length;
    int header_size;
    ZRPTPIPC_TRY(read_token_header(filter, &code, &flags, &length, &header_size));
    if (!opening_ok(code, flags, expected))
        return ZRPTPIPC_FAIL(error_malformed);
    std::uint8_t payload[8];
    ZRPTPIPC_TRY(ipc_read(filter, payload, size));
    // The footer is checked before the value is stored, so a failed read leaves the caller's value
    // as it was.
    ZRPTPIPC_TRY(read_footer(filter, expected, nullptr, nullptr));
    *value = get_le(payload, size);
    return 0;
}

// Counts up to the NUL but stops at nts_max_chars. A longer text therefore returns exactly that
// limit, which write_nts_token refuses.
std::uint32_t text_length(const char16_t* text) noexcept {
    std::uint32_t n = 0;
    while (text[n] != u'\0' && n < nts_max_chars)
        ++n;
    return n;
}

// `terminated`: text[length] is the NUL, so text and NUL go out as one payload
// write; otherwise the NUL follows in a second call.
int write_nts_token(ipc_filter* filter, const char16_t* text, std::uint32_t length, bool terminated) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (!text) {
        // A null string is two halves with the null flag, length 0 and no payload. An empty text
        // differs: it has length 1 and sends its NUL.
        ZRPTPIPC_TRY(write_half(filter, code_nts, flag_value | flag_null, 0));
        ZRPTPIPC_TRY(write_half(filter, code_nts, flag_value | flag_closing | flag_null, 0));
        return 0;
    }
    // Refused before the first byte goes out. The limit also keeps length + 1 within the 16-bit
    // length word.
    if (length >= nts_max_chars)
        return ZRPTPIPC_FAIL(error_malformed);
    // The length on the wire counts the NUL: "abc" gives 4 units and 8 payload bytes.
    const auto units = std::uint16_t(length + 1);
    ZRPTPIPC_TRY(write_half(filter, code_nts, flag_value, units));
    // Text goes out as it lies in memory: UTF-16LE on the platforms we build for.
    static_assert(sizeof(char16_t) == 2 && std::endian::native == std::endian::little);
    if (terminated) {
        ZRPTPIPC_TRY(ipc_write(filter, text, std::size_t(units) * 2));
    } else {
        // The caller promised nothing about the unit after the text, so the NUL comes from here
        // and the text is not read past its length.
        const char16_t nul = u'\0';
        ZRPTPIPC_TRY(ipc_write(filter, text, std::size_t(length) * 2));
        ZRPTPIPC_TRY(ipc_write(filter, &nul, 2));
    }
    // The footer repeats the unit count, and read_nts rejects the token if the two differ.
    ZRPTPIPC_TRY(write_half(filter, code_nts, flag_value | flag_closing, units));
    return 0;
}

}  // namespace

// --- value tokens -------------------------------------------------------------

int write_bool(ipc_filter* filter, bool value) noexcept {
    ZRPTPIPC_TRY(write_fixed(filter, code_bool, value ? 1 : 0, 1));
    return 0;
}
int write_uint8(ipc_filter* filter, std::uint8_t value) noexcept {
    ZRPTPIPC_TRY(write_fixed(filter, code_uint8, value, 1));
    return 0;
}
int write_uint16(ipc_filter* filter, std::uint16_t value) noexcept {
    ZRPTPIPC_TRY(write_fixed(filter, code_uint16, value, 2));
    return 0;
}
int write_uint32(ipc_filter* filter, std::uint32_t value) noexcept {
    ZRPTPIPC_TRY(write_fixed(filter, code_uint32, value, 4));
    return 0;
}
int write_uint64(ipc_filter* filter, std::uint64_t value) noexcept {
    ZRPTPIPC_TRY(write_fixed(filter, code_uint64, value, 8));
    return 0;
}

int write_nts(ipc_filter* filter, const char16_t* text) noexcept {
    // text_length dereferences its argument, so null is sorted out first; the 0 is then ignored,
    // as write_nts_token tests the pointer before the length.
    ZRPTPIPC_TRY(write_nts_token(filter, text, text ? text_length(text) : 0, true));
    return 0;
}

int write_nts(ipc_filter* filter, const char16_t* text, std::uint32_t length) noexcept {
    ZRPTPIPC_TRY(write_nts_token(filter, text, length, false));
    return 0;
}

int write_nts_terminated(ipc_filter* filter, const char16_t* text, std::uint32_t length) noexcept {
    ZRPTPIPC_TRY(write_nts_token(filter, text, length, true));
    return 0;
}

int read_bool(ipc_filter* filter, std::uint8_t* value) noexcept {
    // The readers below 64 bits go through a local, because read_fixed stores a full 64-bit value
    // that would overrun the caller's smaller variable.
    std::uint64_t v = 0;
    if (!value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_fixed(filter, code_bool, &v, 1));
    *value = v != 0 ? 1 : 0;
    return 0;
}
int read_uint8(ipc_filter* filter, std::uint8_t* value) noexcept {
    std::uint64_t v = 0;
    if (!value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_fixed(filter, code_uint8, &v, 1));
    *value = std::uint8_t(v);
    return 0;
}
int read_uint16(ipc_filter* filter, std::uint16_t* value) noexcept {
    std::uint64_t v = 0;
    if (!value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_fixed(filter, code_uint16, &v, 2));
    *value = std::uint16_t(v);
    return 0;
}
int read_uint32(ipc_filter* filter, std::uint32_t* value) noexcept {
    std::uint64_t v = 0;
    if (!value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_fixed(filter, code_uint32, &v, 4));
    *value = std::uint32_t(v);
    return 0;
}
int read_uint64(ipc_filter* filter, std::uint64_t* value) noexcept {
    if (!value)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // The caller's variable is already 64 bits wide, so no local is needed in between.
    ZRPTPIPC_TRY(read_fixed(filter, code_uint64, value, 8));
    return 0;
}

// The filter keeps the header between calls, so a caller can ask for the size and come back with a
// buffer. For "abc" the first call with a null buffer stores 4 and fails; the second, with room
// for 4 units, stores 3. No other token may be read in between, since the payload is next in the
// stream.
int read_nts(ipc_filter* filter, char16_t* buffer, std::uint32_t* length, bool* is_null) noexcept {
    if (!filter || !length)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    debug_trace(kModule, __LINE__, L"RECV_NTS ...");
    // On a repeated call the header has already left the stream; reading another would swallow the
    // start of the payload.
    if (!filter->string_pending) {
        std::uint8_t code = 0, flags = 0;
        std::uint16_t units;
        int header_size;
        ZRPTPIPC_TRY(read_token_header(filter, &code, &flags, &units, &header_size));
        // A string needs its length word, so a header of only two bytes is malformed here.
        if (!opening_ok(code, flags, code_nts) || header_size != 4)
            return ZRPTPIPC_FAIL(error_malformed);
        // A null string has no payload; anything else would desynchronise.
        if ((flags & flag_null) != 0 && units != 0)
            return ZRPTPIPC_FAIL(error_malformed);
        // Set only after the header passed its checks, so a malformed one leaves nothing pending.
        filter->string_pending = 1;
        filter->pending_length = units;
        filter->pending_flags = flags;
    }
    const std::uint16_t units = filter->pending_length;
    // Even a null string, with 0 units, needs a non-null buffer to finish: with a null one the
    // call stops here and its footer stays unread.
    if (!buffer || *length < units) {
        *length = units;
        return ZRPTPIPC_FAIL(error_insufficient_buffer);
    }
    // Cleared before the payload is read, so after a failure further down the next call expects a
    // new header.
    filter->string_pending = 0;
    const bool null_string = (filter->pending_flags & flag_null) != 0;
    if (units != 0) {
        // Clears old contents of the units about to be filled, so they do not survive a failed
        // read.
        std::memset(buffer, 0, std::size_t(units) * 2);
        ZRPTPIPC_TRY(ipc_read(filter, buffer, std::size_t(units) * 2));
    }
    std::uint8_t footer_flags;
    std::uint16_t footer_units;
    ZRPTPIPC_TRY(read_footer(filter, code_nts, &footer_flags, &footer_units));
    // Stricter than read_footer alone: the closing flags must equal the opening ones plus the
    // closing bit, so a null flag on just one half is rejected.
    if (footer_flags != (filter->pending_flags | flag_closing) || footer_units != units)
        return ZRPTPIPC_FAIL(error_malformed);
    // L counts the NUL: a text without one would run past its buffer.
    if (units != 0 && buffer[units - 1] != u'\0')
        return ZRPTPIPC_FAIL(error_malformed);
    *length = units != 0 ? units - 1u : 0u;
    if (is_null)
        *is_null = null_string;
    return 0;
}

// --- token parts --------------------------------------------------------------

int read_token_header(ipc_filter* filter, std::uint8_t* code, std::uint8_t* flags, std::uint16_t* length,
                      int* size) noexcept {
    if (!filter || !code || !flags || !length || !size)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::uint8_t half[2];
    // Code and flags come first because they decide whether a length word follows. The length and
    // size outputs are set from here on, code and flags only once the whole header is in.
    ZRPTPIPC_TRY(ipc_read(filter, half, sizeof half));
    *length = 0;
    *size = 2;
    if (header_has_length(half[0], half[1])) {
        std::uint8_t word[2];
        ZRPTPIPC_TRY(ipc_read(filter, word, sizeof word));
        *length = std::uint16_t(get_le(word, 2));
        *size = 4;
    }
    filter->last_code_received = half[0];
    *code = half[0];
    *flags = half[1];
    return 0;
}

// --- message frames -------------------------------------------------------------

int write_begin(ipc_filter* filter, std::uint8_t kind) noexcept {
    if (!filter || kind > kind_max)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Unlike value halves, a frame token carries the container flag and not the value flag;
    // recv_begin tells them apart by that.
    ZRPTPIPC_TRY(write_half(filter, kind, flag_container, 0));
    return 0;
}

int write_end(ipc_filter* filter, std::uint8_t kind) noexcept {
    if (!filter || kind > kind_max)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(write_half(filter, kind, flag_container | flag_closing, 0));
    return 0;
}

int send_begin(ipc_filter* filter, std::uint8_t kind) noexcept {
    if (!filter || kind > kind_max)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Held over both the write and the push, so that the stack order matches the order of the
    // begin tokens sent through here.
    std::lock_guard<std::mutex> lock(filter->write_lock);
    // Room on the stack first, so that a refused begin writes nothing.
    if (filter->send_stack.count >= const_stack::capacity)
        return ZRPTPIPC_FAIL(error_request_aborted);
    // The push follows the write, so a failed write leaves no kind on the stack that send_end
    // would later close.
    ZRPTPIPC_TRY(write_begin(filter, kind));
    ZRPTPIPC_TRY(const_stack_push(&filter->send_stack, kind));
    return 0;
}

int send_end(ipc_filter* filter) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::lock_guard<std::mutex> lock(filter->write_lock);
    std::uint8_t kind;
    // The caller names no kind; the stack supplies that of the innermost open frame. It is popped
    // before the write, so a failed write does not put it back.
    ZRPTPIPC_TRY(const_stack_pop(&filter->send_stack, &kind));
    ZRPTPIPC_TRY(write_end(filter, kind));
    return 0;
}

// A frame token is exactly two bytes; a code that would bring a length word
// is refused without waiting for more bytes that may never come.
static int read_frame_token(ipc_filter* filter, std::uint8_t* code, std::uint8_t* flags) noexcept {
    std::uint8_t half[2];
    ZRPTPIPC_TRY(ipc_read(filter, half, sizeof half));
    filter->last_code_received = half[0];
    if (header_has_length(half[0], half[1]) || half[0] > kind_max)
        return ZRPTPIPC_FAIL(error_malformed);
    *code = half[0];
    *flags = half[1];
    return 0;
}

int recv_begin(ipc_filter* filter, std::uint8_t* kind) noexcept {
    if (!filter || !kind)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::lock_guard<std::mutex> lock(filter->read_lock);
    std::uint8_t code = 0, flags = 0;
    ZRPTPIPC_TRY(read_frame_token(filter, &code, &flags));
    // Exactly the container bit of these three must be set: an end token or a value token is
    // rejected, while other bits are ignored.
    if ((flags & (flag_container | flag_value | flag_closing)) != flag_container)
        return ZRPTPIPC_FAIL(error_malformed);
    // The kind is remembered for recv_end, and the caller's variable is set only if the push
    // succeeds.
    ZRPTPIPC_TRY(const_stack_push(&filter->recv_stack, code));
    *kind = code;
    return 0;
}

int recv_end(ipc_filter* filter) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::lock_guard<std::mutex> lock(filter->read_lock);
    std::uint8_t code = 0, flags = 0;
    ZRPTPIPC_TRY(read_frame_token(filter, &code, &flags));
    if ((flags & (flag_container | flag_closing)) != (flag_container | flag_closing))
        return ZRPTPIPC_FAIL(error_malformed);
    std::uint8_t kind;
    // Popped before the comparison, so a mismatch uses up the entry too: with kind 3 open, an end
    // token of kind 5 fails and 3 is gone from the stack.
    ZRPTPIPC_TRY(const_stack_pop(&filter->recv_stack, &kind));
    if (kind != code)
        return ZRPTPIPC_FAIL(error_request_aborted);
    return 0;
}

// --- message headers --------------------------------------------------------------

int write_cmdreq_header(ipc_filter* filter, const cmdreq_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // A null filter is not tested here; write_fixed rejects it before anything is written.
    ZRPTPIPC_TRY(write_uint32(filter, header->cmd_id));
    ZRPTPIPC_TRY(write_uint16(filter, header->seq));
    return 0;
}

int write_cmdresp_header(ipc_filter* filter, const cmdresp_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(write_uint32(filter, header->cmd_id));
    // Sequence and result are both uint16 tokens, so a reader could not notice if they were
    // swapped. The order must stay the same as in read_cmdresp_header.
    ZRPTPIPC_TRY(write_uint16(filter, header->seq));
    ZRPTPIPC_TRY(write_uint16(filter, header->result));
    return 0;
}

int write_data_header(ipc_filter* filter, const data_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Terminal and operation ids have the same token type too, so only their order tells them
    // apart in read_data_header.
    ZRPTPIPC_TRY(write_uint16(filter, header->term_id));
    ZRPTPIPC_TRY(write_uint16(filter, header->op_id));
    ZRPTPIPC_TRY(write_uint32(filter, header->type_id));
    return 0;
}

int read_cmdreq_header(ipc_filter* filter, cmdreq_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // Fields are filled one by one: if the second read fails, the first field has already been
    // overwritten.
    ZRPTPIPC_TRY(read_uint32(filter, &header->cmd_id));
    ZRPTPIPC_TRY(read_uint16(filter, &header->seq));
    return 0;
}

int read_cmdresp_header(ipc_filter* filter, cmdresp_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_uint32(filter, &header->cmd_id));
    ZRPTPIPC_TRY(read_uint16(filter, &header->seq));
    ZRPTPIPC_TRY(read_uint16(filter, &header->result));
    return 0;
}

int read_data_header(ipc_filter* filter, data_header* header) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    ZRPTPIPC_TRY(read_uint16(filter, &header->term_id));
    ZRPTPIPC_TRY(read_uint16(filter, &header->op_id));
    ZRPTPIPC_TRY(read_uint32(filter, &header->type_id));
    return 0;
}

int recv_cmdreq_header(ipc_filter* filter, cmdreq_header* header) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // The read functions below take no lock themselves. A std::mutex is not recursive, so the
    // calling thread must not already hold read_lock.
    std::lock_guard<std::mutex> lock(filter->read_lock);
    ZRPTPIPC_TRY(read_cmdreq_header(filter, header));
    return 0;
}

int recv_cmdresp_header(ipc_filter* filter, cmdresp_header* header) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::lock_guard<std::mutex> lock(filter->read_lock);
    ZRPTPIPC_TRY(read_cmdresp_header(filter, header));
    return 0;
}

int recv_data_header(ipc_filter* filter, data_header* header) noexcept {
    if (!filter)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    std::lock_guard<std::mutex> lock(filter->read_lock);
    ZRPTPIPC_TRY(read_data_header(filter, header));
    return 0;
}

int take_cmdreq_header(ipc_filter* filter, cmdreq_header* header, const cmdreq_header* given) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    // With a given header the filter is not touched at all; reading again would take the first
    // tokens of the message body for a header.
    if (given) {
        *header = *given;
        return 0;
    }
    ZRPTPIPC_TRY(read_cmdreq_header(filter, header));
    return 0;
}

int take_cmdresp_header(ipc_filter* filter, cmdresp_header* header, const cmdresp_header* given) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (given) {
        *header = *given;
        return 0;
    }
    // This path reads without a lock, so the caller must be the one thread driving the read
    // direction.
    ZRPTPIPC_TRY(read_cmdresp_header(filter, header));
    return 0;
}

int take_data_header(ipc_filter* filter, data_header* header, const data_header* given) noexcept {
    if (!header)
        return ZRPTPIPC_FAIL(error_invalid_parameter);
    if (given) {
        *header = *given;
        return 0;
    }
    // Reached only when no header was passed in, so the header tokens must still be next in the
    // stream.
    ZRPTPIPC_TRY(read_data_header(filter, header));
    return 0;
}

}  // namespace zrptpipc
