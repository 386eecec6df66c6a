#include "app/VtdlLogWriter.h"

#include <cstdint>

namespace vtdl {

namespace {

// Length of the well-formed UTF-8 character at `p`, or 0; `code` gets it.
std::size_t utf8Char(const unsigned char* p, const unsigned char* end, std::uint32_t& code)
{
    const unsigned char b = *p;
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        code = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        code = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        code = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) <= extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return extra + 1;
}

// Control characters (C0, DEL, C1) and the Unicode line and paragraph
// separators: anything that could end a line or drive a terminal.
bool isEscaped(std::uint32_t code)
{
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029;
}

void appendHex(std::string& out, std::uint32_t value, int digits)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(hex[(value >> shift) & 0xF]);
}

}  // namespace

std::unique_ptr<VtdlLogWriter> VtdlLogWriter::create(const std::string* path)
{
    std::unique_ptr<VtdlLogWriter> writer(new VtdlLogWriter());
    // Standard output is the sink's "-", written under its lock like a file.
    writer->primary_ = VtdlLogSink::open(path ? *path : std::string("-"));
    if (!writer->primary_)
        return nullptr;
    return writer;
}

void VtdlLogWriter::append_escaped(std::string& line, std::string_view message)
{
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    const auto* end = p + message.size();
    while (p < end) {
        if (*p >= 0x20 && *p < 0x7F) {
            line.push_back(static_cast<char>(*p++));
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t n = utf8Char(p, end, code);
        if (n == 0) {
            line.append("\\x");
            appendHex(line, *p, 2);
            ++p;
            continue;
        }
        if (!isEscaped(code)) {
            line.append(reinterpret_cast<const char*>(p), n);
        } else if (code == '\n') {
            line.append("\\n");
        } else if (code == '\r') {
            line.append("\\r");
        } else if (code == '\t') {
            line.append("\\t");
        } else if (code < 0x80) {
            line.append("\\x");
            appendHex(line, code, 2);
        } else {
            line.append("\\u");
            appendHex(line, code, 4);
        }
        p += n;
    }
}

void VtdlLogWriter::write_line(VtdlLogWriter* writer, std::string_view message)
{
    if (!writer)
        return;
    // No length limit: a long message still ends with its own line feed, so
    // the next message starts a line of its own. Line breaks and other control
    // characters inside it are escaped, so that no text from outside (a file
    // name, a server's message) can forge a line or reach a terminal raw.
    std::string line;
    line.reserve(message.size() + 1);
    append_escaped(line, message);
    line.push_back('\n');
    writer->primary_->write(line);
}

}  // namespace vtdl
