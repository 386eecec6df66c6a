// The descriptor of the folder looked up last, kept for the next file of the
// same folder and shared by the threads that work there one file after
// another, so that a tree costs one folder lookup per folder, not per file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace proxy {

class FolderHandle {
public:
    // Opens the folder of the given parts; a descriptor, or -1 with errno set.
    using Open = std::function<int(const std::vector<std::string>& parts)>;
    explicit FolderHandle(Open open) : open_(std::move(open)) {}

    // The folder of the first `count` parts of `parts`: a descriptor that
    // stays open while the caller holds it, or null with errno set.
    std::shared_ptr<const int> get(const std::vector<std::string>& parts, std::size_t count);

private:
    bool holds(const std::vector<std::string>& parts, std::size_t count) const;

    Open open_;
    std::mutex lock_;
    std::vector<std::string> parts_;
    std::shared_ptr<const int> fd_;
};

}  // namespace proxy
