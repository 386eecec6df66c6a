// Listings of a folder of the session, in the form the server's listing
// command prints: GNU `ls -al --full-time --group-directories-first` for a
// unix server, `dir /-C` for a windows server.
#pragma once

#include "proxy/ServerRoot.h"

#include <functional>
#include <string>

namespace proxy {

class Listing {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Lists `relative` (beneath `session_fd`, empty = the working directory);
    // every output line, error lines included, goes to `sink` without its line
    // feed. Returns the command's exit status.
    static int run(int session_fd, const std::string& relative, Flavour flavour, const LineSink& sink);

    static const char* probe_answer(Flavour flavour) { return flavour == Flavour::Windows ? "dir" : "ls"; }

private:
    static int run_ls(int dir_fd, const std::string& name, const std::string& shown, const LineSink& sink);
    static int run_dir(int dir_fd, const std::string& name, const std::string& shown, const LineSink& sink);
};

}  // namespace proxy
