/*
 * Builds a message by appending to one string. Values travel as tokens: a code byte with an
 * opening mark, the payload, then the code again with a closing mark. encode() and data() put the
 * same kind of frame around a whole message and pass each argument to value(), which picks the
 * tokens by the argument's type. Nothing is kept between calls, so the order of the calls is the
 * order on the wire.
 */
#include "proxy/WireWriter.h"

namespace proxy {

namespace {
constexpr std::uint8_t kBool = 0xE0, kU8 = 0xE1, kU16 = 0xE2, kU32 = 0xE3, kU64 = 0xE4, kNts = 0xFE;
}

// The payload's size is not written, so it has to follow from the code. The 16-bit number 0x0102
// becomes E2 80 02 01 E2 90.
void WireWriter::token(std::string& out, std::uint8_t code, const void* payload, std::size_t size) {
    out += static_cast<char>(code);
    out += static_cast<char>(0x80);
    out.append(static_cast<const char*>(payload), size);
    out += static_cast<char>(code);
    out += static_cast<char>(0x90);
}

// Writes the low byte first, whatever the machine's own order. `size` may be at most 8, the room
// in p; bits above it are dropped.
void WireWriter::number(std::string& out, std::uint8_t code, std::uint64_t v, std::size_t size) {
    char p[8];
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    token(out, code, p, size);
}

void WireWriter::text(std::string& out, const std::u16string& s, bool null_text) {
    // A text of 65535 or more units cannot travel; the proxy cuts its own texts.
    std::size_t n = null_text ? 0 : std::min<std::size_t>(s.size(), 65533);
    // The length counts units with the closing zero: "ab" gives 3, an empty text 1, and the
    // longest cut text 65534, which still fits 16 bits. Length 0 is left to the null text.
    std::uint16_t length = null_text ? 0 : static_cast<std::uint16_t>(n + 1);
    char head[4] = {static_cast<char>(kNts), static_cast<char>(null_text ? 0x81 : 0x80),
                    static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
    out.append(head, 4);
    for (std::size_t i = 0; i < n; ++i) {
        out += static_cast<char>(s[i] & 0xFF);
        out += static_cast<char>(s[i] >> 8);
    }
    if (!null_text) out.append(2, '\0');
    // The closing mark repeats the length too; just the flag byte differs from the opening one.
    head[1] = static_cast<char>(null_text ? 0x91 : 0x90);
    out.append(head, 4);
}

void WireWriter::value(std::string& out, const WireArg& a) {
    // The absent flag comes first, and the value's tokens follow even when it is set.
    number(out, kBool, a.absent ? 1 : 0, 1);
    switch (a.type) {
    case type_id::kBool: number(out, kBool, a.number ? 1 : 0, 1); break;
    case type_id::kUint8: number(out, kU8, a.number, 1); break;
    case type_id::kUint16: number(out, kU16, a.number, 2); break;
    case type_id::kUint32: number(out, kU32, a.number, 4); break;
    case type_id::kUint64: number(out, kU64, a.number, 8); break;
    case type_id::kNts: text(out, a.text, a.null_text); break;
    case type_id::kTm:
        // A negative field keeps its bit pattern: -1 travels as FF FF FF FF.
        for (std::int32_t f : a.tm) number(out, kU32, static_cast<std::uint32_t>(f), 4);
        number(out, kU64, a.tm_extra, 8);
        break;
    case type_id::kSeqUint16:
        // The count has one byte, so count and loop stop at the same limit: 300 numbers are sent
        // as count 255 and 255 tokens.
        number(out, kU8, std::min<std::size_t>(a.numbers.size(), 255), 1);
        for (std::size_t i = 0; i < a.numbers.size() && i < 255; ++i) number(out, kU16, a.numbers[i], 2);
        break;
    case type_id::kSeqNts:
        number(out, kU8, std::min<std::size_t>(a.texts.size(), 255), 1);
        for (std::size_t i = 0; i < a.texts.size() && i < 255; ++i) text(out, a.texts[i], false);
        break;
    case type_id::kNseqNts:
        number(out, kU32, a.texts.size(), 4);
        number(out, kU32, a.texts.size(), 4);
        for (const auto& t : a.texts) text(out, t, false);
        break;
    default: break;
    }
}

void WireWriter::put_argument(std::string& out, const WireArg& a) {
    number(out, kU16, a.term_id, 2);
    number(out, kU16, a.op_id, 2);
    number(out, kU32, a.type, 4);
    value(out, a);
}

std::string WireWriter::encode(const WireMessage& m) {
    std::string out;
    out += static_cast<char>(m.kind);
    out += static_cast<char>(0x40);
    number(out, kU32, m.command, 4);
    number(out, kU16, m.sequence, 2);
    // Only a response carries a result, and it stands before the family fields.
    if (m.kind == kResponse) number(out, kU16, m.result, 2);
    int fields = family_field_count(m.command);
    if (fields >= 1) number(out, kU16, m.term_id, 2);
    if (fields >= 2) number(out, kU16, m.op_id, 2);
    for (const auto& a : m.args) put_argument(out, a);
    out += static_cast<char>(m.kind);
    out += static_cast<char>(0x50);
    return out;
}

// Between the frame bytes stand the same tokens as put_argument() writes, with no command or
// sequence number before them.
std::string WireWriter::data(std::uint16_t term_id, std::uint16_t op_id, const WireArg& value_arg) {
    std::string out;
    out += static_cast<char>(kData);
    out += static_cast<char>(0x40);
    number(out, kU16, term_id, 2);
    number(out, kU16, op_id, 2);
    number(out, kU32, value_arg.type, 4);
    value(out, value_arg);
    out += static_cast<char>(kData);
    out += static_cast<char>(0x50);
    return out;
}

}  // namespace proxy
