// Path handling for names that come from the other side: remote paths are
// resolved only beneath the session folder, local names only beneath the
// destination folder, always relative to directory descriptors.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace proxy {

class SafePath {
public:
    // The working directory as the client sees it.
    static constexpr const char* kWorkdir = "/session";

    // Splits a remote path into components below the session folder. The
    // working directory prefix is dropped; "." parts are skipped; "..", empty
    // names inside and other absolute paths give nothing. `backslashes` also
    // splits at '\' (a windows-flavoured server).
    static std::optional<std::vector<std::string>> split_remote(const std::string& path, bool backslashes);
    static std::string join(const std::vector<std::string>& parts);

    // Opens `relative` (no leading '/') beneath `root_fd`; no "..", absolute or
    // magic link may leave it. -1 with errno set otherwise (EXDEV for an escape).
    static int open_beneath(int root_fd, const std::string& relative, int flags);

    // Opens or creates the folder `parts` beneath `dir_fd`, never following a
    // symbolic link. -1 with errno set when a part is not a real folder.
    static int make_dirs(int dir_fd, const std::vector<std::string>& parts);
};

}  // namespace proxy
