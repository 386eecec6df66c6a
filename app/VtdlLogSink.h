// One open target of the log writer: a file held with an exclusive lock, or
// standard output / standard error.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vtdl {

class VtdlLogSink {
public:
    // "-" is standard output and "!" standard error; any other path is
    // opened for appending and locked, so the open fails while another
    // process holds the file.
    static std::unique_ptr<VtdlLogSink> open(const std::string& path);

    ~VtdlLogSink();
    VtdlLogSink(const VtdlLogSink&) = delete;
    VtdlLogSink& operator=(const VtdlLogSink&) = delete;

    // Writes the whole line under the sink's lock, so lines from different
    // threads never interleave. A write error loses the line.
    void write(std::string_view line);

    const std::string& path() const { return path_; }

private:
    VtdlLogSink(int fd, bool owned, std::string path);

    int fd_;
    bool owned_;
    std::string path_;
    std::mutex mutex_;
};

}  // namespace vtdl
