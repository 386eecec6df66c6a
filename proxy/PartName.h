// The name a file is written under until it is complete, beside its final
// name: <prefix><name>. Where that would be longer than the folder allows,
// the prefix, the first whole characters of the name and a digest of the
// whole name: still one partial name per final name, and the same on every
// run, so that a resume finds the partial file again.
//
// The final names of a transfer come from the server and may look like
// partial names themselves (".part.a" beside "a"). A transfer's PartName
// knows every name it will write in each folder and gives a file a partial
// name that none of them holds and no other file's partial name is: the
// plain form where it is free, otherwise a digest form that is neither a
// final name nor the plain partial name of one.
//
//   PartName::of(".part.", "photo.jpg", 255)         // ".part.photo.jpg"
//   PartName::of(".part.", std::string(252, 'a'), 255)  // ".part.aaa…a~1f2e…" (255 bytes)
//   PartName names(plan, ".part.");
//   names.for_file(dir_fd, file);                    // ".part.a~…" when ".part.a" is in the plan
//
// A plan that is still being walked tells its names as it goes (add()): a
// file's partial name may be asked for once every name of its folder was
// added, while other threads add the names of other folders.
#pragma once

#include "proxy/TransferPlan.h"

#include <cstddef>
#include <string>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace proxy {

class PartName {
public:
    static constexpr std::size_t kDigestLength = 16;  // hexadecimal digits

    PartName(const TransferPlan& plan, std::string prefix);
    // No names yet: they come by add().
    explicit PartName(std::string prefix);

    // More names the transfer writes in `folder` (its files and folders).
    void add(std::string_view folder, const std::vector<std::string_view>& names);

    // The partial name of a planned file, in its destination folder `dir_fd`.
    std::string for_file(int dir_fd, const PlannedFile& file) const;

    // `name_max`: the longest file name of the destination folder, in bytes.
    static std::string of(const std::string& prefix, const std::string& name, std::size_t name_max);

    // The partial name for a file of the folder `dir_fd`, whose name limit is
    // asked for only when the name is long enough to meet one.
    static std::string in_folder(int dir_fd, const std::string& prefix, const std::string& name);

    // The longest file name in the folder `dir_fd` (255 when it cannot be told).
    static std::size_t name_max(int dir_fd);

private:
    // <prefix><head of name>~<digest of name and salt>, at most `name_max` bytes.
    static std::string hashed(const std::string& prefix, const std::string& name, const std::string& salt,
                              std::size_t name_max);
    bool taken(const std::string& folder, const std::string& name) const;

    static std::uint64_t key(std::string_view folder, std::string_view name);

    std::string prefix_;
    // The names the transfer writes, each with its folder, as hashes (sorted,
    // eight bytes a name): a transfer of many files keeps little, and a hash
    // that two names share only makes a partial name take its digest form
    // where it need not.
    std::vector<std::uint64_t> names_;
    // Those added folder by folder while partial names are asked for:
    // hashes of the names of each folder, sorted.
    mutable std::mutex added_lock_;
    std::unordered_map<std::string, std::vector<std::uint64_t>> added_;
};

}  // namespace proxy
