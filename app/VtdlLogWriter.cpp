#include "app/VtdlLogWriter.h"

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

void VtdlLogWriter::write_line(VtdlLogWriter* writer, std::string_view message)
{
    if (!writer)
        return;
    // No length limit: a long message still ends with its own line feed, so
    // the next message starts a line of its own.
    std::string line;
    line.reserve(message.size() + 1);
    line.append(message);
    line.push_back('\n');
    writer->primary_->write(line);
}

}  // namespace vtdl
