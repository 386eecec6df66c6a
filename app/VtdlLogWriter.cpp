#include "app/VtdlLogWriter.h"

#include <cstdio>

namespace vtdl {

std::unique_ptr<VtdlLogWriter> VtdlLogWriter::create(const std::string* path)
{
    std::unique_ptr<VtdlLogWriter> writer(new VtdlLogWriter());
    if (!path) {
        writer->stdout_fallback_ = true;
        return writer;
    }
    writer->primary_ = VtdlLogSink::open(*path);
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
    if (writer->primary_)
        writer->primary_->write(line);
    else if (writer->stdout_fallback_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace vtdl
