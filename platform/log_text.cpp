/*
 * Turns arbitrary bytes into text that stays on one log line. A strict UTF-8 decoder cuts the
 * input into characters, and one predicate picks the code points to escape. The test and the
 * escaping pass share both, so they agree on what changes. The string-returning function runs the
 * test first and copies the text as it is when nothing needs an escape.
 */
#include "platform/log_text.h"

#include <cstdint>

namespace platform {

namespace {

// Length of the well-formed UTF-8 character at `p`, or 0; `code` gets it.
std::size_t utf8_char(const unsigned char* p, const unsigned char* end, std::uint32_t& code) {
    const unsigned char b = *p;
    std::size_t extra;
    std::uint32_t min;
    if (b < 0x80) { code = b; return 1; }
    if ((b & 0xE0) == 0xC0) { extra = 1; code = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; code = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; code = b & 0x07; min = 0x10000; }
    else return 0;
    // With extra = 2 and two bytes left, 2 <= 2 rejects the cut-off character before the loop can
    // read past `end`.
    if (static_cast<std::size_t>(end - p) <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 8A decodes to 0x0A, below 0x80, so it is not taken
    // for a newline.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return extra + 1;
}

bool is_escaped_code(std::uint32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void append_hex(std::string& out, std::uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

bool log_text_needs_escaping(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p >= 0x20 && *p < 0x7F) { ++p; continue; }
        std::uint32_t code = 0;
        const std::size_t n = utf8_char(p, end, code);
        if (n == 0 || is_escaped_code(code)) return true;
        p += n;
    }
    return false;
}

void append_log_escaped(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        std::uint32_t code = 0;
        const std::size_t n = utf8_char(p, end, code);
        // Skips one byte only, so decoding resumes at the next: E2 41 becomes \xE2 followed by A.
        if (n == 0) {
            out += "\\x";
            append_hex(out, *p, 2);
            ++p;
            continue;
        }
        if (!is_escaped_code(code)) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x80) {
            out += "\\x";
            append_hex(out, code, 2);
        } else {
            out += "\\u";
            append_hex(out, code, 4);
        }
        p += n;
    }
}

std::string log_escaped(std::string_view text) {
    if (!log_text_needs_escaping(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    append_log_escaped(out, text);
    return out;
}

}  // namespace platform
