// What a transfer will do, worked out before the first byte moves: every file
// below the sources (in walk order), the folders to make, and the sources that
// cannot be read, each with the reason it fails.
#pragma once

#include "proxy/ServerRoot.h"

#include <cstdint>
#include <deque>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace proxy {

struct PlannedFile {
    // Below the working directory, parts joined with '/': the one copy of
    // the file's name, which its folder and leaf are taken from.
    std::string name;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::uint32_t source_index = 0;
    std::uint16_t failure = 0;       // non-zero: fails with this reason

    // The folder of a file that can be opened ("" at the top) and its own
    // name, taken from `name`.
    std::string_view folder() const {
        const auto at = name.rfind('/');
        return at == std::string::npos ? std::string_view() : std::string_view(name).substr(0, at);
    }
    std::string_view leaf() const {
        const auto at = name.rfind('/');
        return at == std::string::npos ? std::string_view(name) : std::string_view(name).substr(at + 1);
    }
};

struct TransferPlan {
    // A deque: a tree of a million files grows it without copying it or
    // leaving half of it unused.
    std::deque<PlannedFile> files;
    std::vector<std::vector<std::string>> folders;  // parents first
    std::uint64_t empty_folders = 0;

    // Walks the sources beneath `session_fd`. Symbolic links are followed only
    // where they stay inside the session; a linked folder is not descended.
    static TransferPlan build(int session_fd, const std::vector<std::string>& sources, bool backslashes);

    // Whether a name found in a source folder can be written at the
    // destination: one safe component, UTF-8 without control characters.
    // Other names are planned as failed files (see add_untransferable).
    static bool is_transferable_name(const std::string& name);

    // The parts of a source below the working directory; none after the
    // source has been planned as a failed file (it leaves the session or
    // names nothing). Every server's walk starts here.
    std::optional<std::vector<std::string>> source_parts(std::uint32_t index, const std::string& source,
                                                         bool backslashes);
    // Plans the entry `name` of `folder`, which cannot be written here, as a
    // failed file shown under its escaped name, so that the transfer does not
    // pass for complete.
    void add_untransferable(std::uint32_t index, const std::string& folder, const std::string& name);

private:
    void walk(int session_fd, std::uint32_t index, const std::vector<std::string>& parts, int depth);
};

}  // namespace proxy
