// A server root with one prepared session, a log folder for the proxy and an
// empty destination folder, all removed again at the end of a test.
#pragma once

#include <string>

namespace proxytest {

struct ServerTree {
    static constexpr const char* kSession = "S3cr3t-session";

    explicit ServerTree(const std::string& flavour = "unix");
    ~ServerTree();
    ServerTree(const ServerTree&) = delete;
    ServerTree& operator=(const ServerTree&) = delete;

    std::string base, root, session, logdir, log, dest;

    // A file below the session with `size` bytes of a fixed pseudo-random pattern.
    void add_file(const std::string& relative, std::size_t size, unsigned seed = 1);
    void set_faults(const std::string& lines);
    std::string faults() const;
};

}  // namespace proxytest
