#include "app/VtdlLogWriter.h"

#include "platform/log_text.h"

namespace vtdl {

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
    platform::append_log_escaped(line, message);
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
