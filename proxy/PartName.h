// The name a file is written under until it is complete, beside its final
// name: <prefix><name>. Where that would be longer than the folder allows,
// the prefix, the first whole characters of the name and a digest of the
// whole name: still one partial name per final name, and the same on every
// run, so that a resume finds the partial file again.
//
//   PartName::of(".part.", "photo.jpg", 255)         // ".part.photo.jpg"
//   PartName::of(".part.", std::string(252, 'a'), 255)  // ".part.aaa…a~1f2e…" (255 bytes)
#pragma once

#include <cstddef>
#include <string>

namespace proxy {

class PartName {
public:
    static constexpr std::size_t kDigestLength = 16;  // hexadecimal digits

    // `name_max`: the longest file name of the destination folder, in bytes.
    static std::string of(const std::string& prefix, const std::string& name, std::size_t name_max);

    // The partial name for a file of the folder `dir_fd`, whose name limit is
    // asked for only when the name is long enough to meet one.
    static std::string in_folder(int dir_fd, const std::string& prefix, const std::string& name);

    // The longest file name in the folder `dir_fd` (255 when it cannot be told).
    static std::size_t name_max(int dir_fd);
};

}  // namespace proxy
