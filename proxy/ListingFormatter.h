// The lines of a folder listing, written from directory entries in exactly
// the form the server's listing command prints them: GNU
// `ls -al --full-time --group-directories-first` (literal names, C collation,
// the process's time zone) for a unix server, `dir /-C` for a windows one.
// Entries whose name or link target cannot stand on one line (control
// characters, bytes that are not UTF-8) are left out and counted; such
// characters in the owner and group are shown as '?'.
//
//   std::vector<DirectoryEntry> entries = ...;  // ".", ".." and the rest
//   std::size_t left_out = ListingFormatter::ls(std::move(entries), true, sink);
#pragma once

#include "proxy/DirectoryEntry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace proxy {

class ListingFormatter {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Valid UTF-8 without control characters (C0, DEL, C1).
    static bool is_listable(std::string_view text);
    // A server's text for a name column (owner, group) that cannot break the
    // line: every byte that does not start a listable character, and every
    // blank, becomes '?'; an empty text is "?".
    static std::string column_text(std::string_view text);

    // `ls` lines: with `folder`, the entries of one folder after a "total"
    // line; without, one entry named on the command line (no total line).
    // Folders and links to folders come first, each group in byte order.
    // Returns how many entries were left out.
    static std::size_t ls(std::vector<DirectoryEntry> entries, bool folder, const LineSink& sink);

    // `dir` lines: the head lines naming `shown` (a '/'-separated path below
    // the session; empty or "." is the session itself), "." and ".." first,
    // then the rest by name regardless of case, and the two count lines.
    // Returns how many entries were left out.
    static std::size_t dir(std::vector<DirectoryEntry> entries, const std::string& shown, std::uint64_t free_bytes,
                           const LineSink& sink);

    // The ten characters of the type and permissions ("drwxr-xr-x").
    static std::string mode_text(std::uint32_t mode);

private:
    static std::size_t keep_listable(std::vector<DirectoryEntry>& entries);
};

}  // namespace proxy
