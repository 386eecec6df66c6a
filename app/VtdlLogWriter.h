// The process's log writer: turns each message into one line and hands it to
// its sinks.
#pragma once

#include "app/VtdlLogSink.h"

#include <memory>
#include <string>
#include <string_view>

namespace vtdl {

class VtdlLogWriter {
public:
    // Without a path the writer prints to standard output. With one, the file
    // is opened at once; nullptr when it cannot be opened (for instance
    // because another instance holds it).
    static std::unique_ptr<VtdlLogWriter> create(const std::string* path);

    // Appends `message` and a line feed to the log file (or standard output
    // for a writer without path), always as one line: line breaks, other
    // control characters and bytes that are not UTF-8 are written as escapes
    // (\n, \r, \t, \xHH, \uHHHH). A null writer writes nothing.
    static void write_line(VtdlLogWriter* writer, std::string_view message);

private:
    VtdlLogWriter() = default;
    static void append_escaped(std::string& line, std::string_view message);

    std::unique_ptr<VtdlLogSink> primary_;
};

}  // namespace vtdl
