/*
 * Decodes messages from a byte stream into WireMessage, checking the framing of every value.
 * read() takes one message per call; header(), value(), u8() and text() read its tokens, and
 * argument() picks among them by type id. All bytes come through fill(), which buffers the source
 * and limits the length of a message. A failure returns false straight up the calls and leaves the
 * stream in the middle of a message, so reading cannot simply go on with the next one.
 */
#include "proxy/WireReader.h"

#include <cstring>

namespace proxy {

namespace {
// Codes that open and close each value on the wire, distinct from the type ids, which say what an
// argument holds.
constexpr std::uint8_t kBool = 0xE0, kU8 = 0xE1, kU16 = 0xE2, kU32 = 0xE3, kU64 = 0xE4, kNts = 0xFE;

bool has_length(std::uint8_t code, std::uint8_t flags) {
    return (code == 0xF1 || code == 0xFD || code == 0xFE || code == 0xFF) && (flags & 0xC0) != 0;
}
}  // namespace

WireReader::WireReader(Source source) : source_(std::move(source)) {}

bool WireReader::fail(const char* why) {
    // The first reason is kept, as later failures tend to follow from it. The false result lets
    // callers write "return fail(...)".
    if (error_.empty()) error_ = why;
    return false;
}

bool WireReader::fill(void* out, std::size_t n) {
    // Counted before reading, so that an overlong message is refused without waiting for its
    // bytes. read() sets the count back for each message.
    message_bytes_ += n;
    if (message_bytes_ > kMaxMessageBytes) return fail("message too long");
    auto* dst = static_cast<unsigned char*>(out);
    while (n > 0) {
        // The source is asked only when the buffer is used up. It may give less than needed, hence
        // the loop, or more, which stays for the next call.
        if (begin_ == end_) {
            long got = source_(buffer_, sizeof buffer_);
            if (got <= 0) return fail(got == 0 ? "end of stream" : "read failed");
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        std::size_t take = std::min(n, end_ - begin_);
        std::memcpy(dst, buffer_ + begin_, take);
        begin_ += take;
        dst += take;
        n -= take;
        total_ += take;
    }
    return true;
}

bool WireReader::header(std::uint8_t& code, std::uint8_t& flags, std::uint16_t& length) {
    unsigned char b[2];
    if (!fill(b, 2)) return false;
    code = b[0];
    flags = b[1];
    length = 0;
    // The two length bytes are part of the header for these codes only; reading them for another
    // would eat into its payload.
    if (has_length(code, flags)) {
        unsigned char l[2];
        if (!fill(l, 2)) return false;
        length = static_cast<std::uint16_t>(l[0] | (l[1] << 8));
    }
    return true;
}

bool WireReader::value(std::uint8_t code, void* payload, std::size_t size) {
    std::uint8_t c, f;
    std::uint16_t l;
    if (!header(c, f, l)) return false;
    // A value is framed on both sides: the uint16 5 arrives as E2 80 05 00 E2 90. A wrong size for
    // the payload therefore shows up at the footer.
    if (c != code || f != 0x80) return fail("unexpected token");
    if (!fill(payload, size)) return false;
    if (!header(c, f, l)) return false;
    if (c != code || f != 0x90) return fail("bad footer");
    return true;
}

// Reads an unsigned number of `size` bytes, at most 8, lowest byte first: 34 12 gives 0x1234. On
// failure v is left as it was.
bool WireReader::u8(std::uint8_t code, std::uint64_t& v, std::size_t size) {
    unsigned char p[8] = {};
    if (!value(code, p, size)) return false;
    v = 0;
    for (std::size_t i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return true;
}

bool WireReader::text(std::u16string& out, bool& null_text) {
    std::uint8_t c, f;
    std::uint16_t l;
    if (!header(c, f, l)) return false;
    if (c != kNts || (f != 0x80 && f != 0x81)) return fail("expected string");
    // The low flag bit marks a null string, which keeps it apart from an empty one.
    null_text = (f & 0x01) != 0;
    if (null_text && l != 0) return fail("null string with length");
    // The length counts UTF-16 units, so 3 means 6 bytes.
    std::string raw(static_cast<std::size_t>(l) * 2, '\0');
    if (l && !fill(raw.data(), raw.size())) return false;
    std::uint8_t c2, f2;
    std::uint16_t l2;
    if (!header(c2, f2, l2)) return false;
    // The footer repeats the length and the null bit: 0x80 closes with 0x90, 0x81 with 0x91.
    if (c2 != kNts || f2 != (f | 0x10) || l2 != l) return fail("bad string footer");
    out.clear();
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        char16_t u = static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
        if (u == 0) break;  // the text ends at its NUL
        out += u;
    }
    return true;
}

// With data_header_read the caller has already filled in term_id, op_id and type, and the type
// picks the branch below.
bool WireReader::argument(WireArg& a, bool data_header_read) {
    std::uint64_t v;
    if (!data_header_read) {
        if (!u8(kU16, v, 2)) return false;
        a.term_id = static_cast<std::uint16_t>(v);
        if (!u8(kU16, v, 2)) return false;
        a.op_id = static_cast<std::uint16_t>(v);
        if (!u8(kU32, v, 4)) return false;
        a.type = static_cast<std::uint32_t>(v);
    }
    if (!u8(kBool, v, 1)) return false;
    if (v > 1) return fail("bad bool");
    // An absent argument still carries a value on the wire, so reading goes on to stay in step
    // with the stream.
    a.absent = v != 0;
    switch (a.type) {
    case type_id::kBool:
        if (!u8(kBool, a.number, 1)) return false;
        return a.number <= 1 || fail("bad bool");
    case type_id::kUint8: return u8(kU8, a.number, 1);
    case type_id::kUint16: return u8(kU16, a.number, 2);
    case type_id::kUint32: return u8(kU32, a.number, 4);
    case type_id::kUint64: return u8(kU64, a.number, 8);
    case type_id::kNts: return text(a.text, a.null_text);
    case type_id::kTm:
        for (auto& field : a.tm) {
            // Signed fields travel as uint32; the casts bring back negative ones, so FFFFFFFF
            // becomes -1.
            if (!u8(kU32, v, 4)) return false;
            field = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        }
        return u8(kU64, a.tm_extra, 8);
    case type_id::kSeqUint16: {
        if (!u8(kU8, v, 1)) return false;
        // The count came in one byte, so this makes 255 entries at most.
        a.numbers.resize(v);
        for (auto& n : a.numbers) {
            if (!u8(kU16, v, 2)) return false;
            n = static_cast<std::uint16_t>(v);
        }
        return true;
    }
    case type_id::kSeqNts:
    case type_id::kNseqNts: {
        std::uint64_t count;
        if (a.type == type_id::kSeqNts) {
            if (!u8(kU8, count, 1)) return false;
        } else {
            std::uint64_t capacity;
            // The capacity has to be read to get past it, but is not used.
            if (!u8(kU32, count, 4) || !u8(kU32, capacity, 4)) return false;
            // A four-byte count is checked before resize(), so that a huge one cannot claim the
            // memory first.
            if (count > kMaxSequence) return fail("sequence too long");
        }
        a.texts.resize(count);
        bool null_text;
        for (auto& t : a.texts)
            if (!text(t, null_text)) return false;
        return true;
    }
    default:
        return fail("unknown argument type");
    }
}

bool WireReader::read(WireMessage& m) {
    // Clears what an earlier message left in m. After a failure m may be partly filled.
    m = WireMessage();
    message_bytes_ = 0;
    std::uint8_t kind, flags;
    std::uint16_t length;
    if (!header(kind, flags, length)) return false;
    // The kind is the token code here, and the same code with 0x50 closes the message.
    if (flags != 0x40 || kind < kRequest || kind > kData) return fail("expected a message");
    m.kind = kind;
    std::uint64_t v;
    if (kind == kData) {
        WireArg a;
        if (!u8(kU16, v, 2)) return false;
        a.term_id = m.term_id = static_cast<std::uint16_t>(v);
        if (!u8(kU16, v, 2)) return false;
        a.op_id = m.op_id = static_cast<std::uint16_t>(v);
        if (!u8(kU32, v, 4)) return false;
        a.type = static_cast<std::uint32_t>(v);
        if (!argument(a, true)) return false;
        m.args.push_back(std::move(a));
    } else {
        if (!u8(kU32, v, 4)) return false;
        m.command = static_cast<std::uint32_t>(v);
        if (!u8(kU16, v, 2)) return false;
        m.sequence = static_cast<std::uint16_t>(v);
        if (kind == kResponse) {
            if (!u8(kU16, v, 2)) return false;
            m.result = static_cast<std::uint16_t>(v);
        }
        // The command decides how many family fields follow; a wrong number would make the next
        // argument's ids be taken for fields, or the reverse.
        int fields = family_field_count(m.command);
        if (fields >= 1) {
            if (!u8(kU16, v, 2)) return false;
            m.term_id = static_cast<std::uint16_t>(v);
        }
        if (fields >= 2) {
            if (!u8(kU16, v, 2)) return false;
            m.op_id = static_cast<std::uint16_t>(v);
        }
        // Arguments until the end token of this kind.
        for (;;) {
            // Two raw bytes, because either the end token or the next argument may come. The kind
            // is 1 or 2 here and an argument opens with E2, so they cannot be confused.
            unsigned char b[2];
            if (!fill(b, 2)) return false;
            if (b[0] == kind && b[1] == 0x50) return true;
            if (b[0] != kU16 || b[1] != 0x80) return fail("expected an argument");
            if (m.args.size() >= kMaxArgs) return fail("too many arguments");
            // The opening of the term id is already used up, so u8() cannot read it; its payload
            // and footer are taken by hand.
            unsigned char p[2];
            if (!fill(p, 2)) return false;
            std::uint8_t c, f;
            std::uint16_t l;
            if (!header(c, f, l)) return false;
            if (c != kU16 || f != 0x90) return fail("bad footer");
            WireArg a;
            a.term_id = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
            if (!u8(kU16, v, 2)) return false;
            a.op_id = static_cast<std::uint16_t>(v);
            if (!u8(kU32, v, 4)) return false;
            a.type = static_cast<std::uint32_t>(v);
            if (!argument(a, true)) return false;
            m.args.push_back(std::move(a));
        }
    }
    // Reached by data messages only, as the loop above ends by returning.
    unsigned char e[2];
    if (!fill(e, 2)) return false;
    if (e[0] != kind || e[1] != 0x50) return fail("expected the end of the message");
    return true;
}

}  // namespace proxy
