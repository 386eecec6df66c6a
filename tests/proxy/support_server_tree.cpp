/*
 * Builds a throwaway folder tree: a server root with its server.ini and session folder, a log
 * folder and a destination. All of it hangs under one temporary base, so the destructor's single
 * remove_tree clears everything.
 */
#include "support_server_tree.h"

#include "support_proxy_peer.h"

#include <sys/stat.h>

#include <filesystem>
#include <random>

namespace proxytest {

ServerTree::ServerTree(const std::string& flavour) {
    base = make_temp_dir("tree");
    root = base + "/root";
    session = root + "/sessions/" + kSession;
    logdir = base + "/log";
    log = logdir + "/proxy.log";
    dest = base + "/dest";
    std::filesystem::create_directories(session);
    std::filesystem::create_directories(logdir);
    std::filesystem::create_directories(dest);
    write_file(root + "/server.ini", "flavour=" + flavour + "\n");
}

ServerTree::~ServerTree() { remove_tree(base); }

// The same size and seed give the same bytes on each run, as the standard fixes mt19937's output.
void ServerTree::add_file(const std::string& relative, std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen() & 0xFF);
    write_file(session + "/" + relative, data);
}

void ServerTree::set_faults(const std::string& lines) { write_file(root + "/faults", lines); }

std::string ServerTree::faults() const { return read_file(root + "/faults"); }

}  // namespace proxytest
