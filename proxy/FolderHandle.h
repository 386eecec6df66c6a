// The descriptor of the folder looked up last, kept for the next file of the
// same folder and shared by the threads that work there one file after
// another, so that a tree costs one folder lookup per folder, not per file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace proxy {

class FolderHandle {
public:
    // Opens a folder given by its parts joined with '/' ("" for the top);
    // a descriptor, or -1 with errno set.
    using Open = std::function<int(const std::string& folder)>;
    explicit FolderHandle(Open open) : open_(std::move(open)) {}

    // A descriptor of `folder` that stays open while the caller holds it,
    // or null with errno set.
    std::shared_ptr<const int> get(std::string_view folder);

private:
    Open open_;
    std::mutex lock_;
    std::string folder_;
    std::shared_ptr<const int> fd_;
};

}  // namespace proxy
