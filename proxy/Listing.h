// Listings of a folder of the session, in the form the server's listing
// command prints: GNU `ls -al --full-time --group-directories-first` for a
// unix server, `dir /-C` for a windows server. The lines are written from
// the folder's entries as lstat gives them (see ListingFormatter).
#pragma once

#include "proxy/DirectoryEntry.h"
#include "proxy/ServerRoot.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace proxy {

class Listing {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Lists `relative` (beneath `session_fd`, empty = the working directory);
    // every output line, error lines included, goes to `sink` without its line
    // feed. `left_out` counts the names that cannot be listed. Returns the
    // command's exit status.
    static int run(int session_fd, const std::string& relative, Flavour flavour, const LineSink& sink,
                   std::size_t& left_out);

    static const char* probe_answer(Flavour flavour) { return flavour == Flavour::Windows ? "dir" : "ls"; }

    // The entries of the open folder `dir_fd` ("." and ".." included), never
    // following a link. `folder` is its path below the session (empty = the
    // session), used to tell whether a link points to a folder of the
    // session. False when the folder cannot be read.
    static bool read_folder(int session_fd, int dir_fd, const std::string& folder, std::vector<DirectoryEntry>& out);
};

}  // namespace proxy
