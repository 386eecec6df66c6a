#include "app/VtdlLogSink.h"

#include "platform/log_file.h"

#include <cerrno>
#include <unistd.h>

namespace vtdl {

std::unique_ptr<VtdlLogSink> VtdlLogSink::open(const std::string& path)
{
    if (path == "-")
        return std::unique_ptr<VtdlLogSink>(new VtdlLogSink(STDOUT_FILENO, false, path));
    if (path == "!")
        return std::unique_ptr<VtdlLogSink>(new VtdlLogSink(STDERR_FILENO, false, path));
    const int fd = platform::open_locked_append(path);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<VtdlLogSink>(new VtdlLogSink(fd, true, path));
}

VtdlLogSink::VtdlLogSink(int fd, bool owned, std::string path)
    : fd_(fd), owned_(owned), path_(std::move(path))
{
}

VtdlLogSink::~VtdlLogSink()
{
    if (owned_)
        ::close(fd_);
}

void VtdlLogSink::write(std::string_view line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Unbuffered: every line is on disk when the call returns, so the file is
    // complete up to the last message even when the process ends abruptly.
    while (!line.empty()) {
        const ssize_t n = ::write(fd_, line.data(), line.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        line.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace vtdl
