// The proxy's cache of trusted host keys: one line per "host:port" with the
// algorithm and the fingerprint, rewritten atomically when a key is stored.
#pragma once

#include <string>

namespace proxy {

class KnownHosts {
public:
    enum class Match { Unknown, Same, Changed };

    explicit KnownHosts(std::string path) : path_(std::move(path)) {}

    // `known`, when given, receives the fingerprint stored for the host.
    Match check(const std::string& host_port, const std::string& fingerprint, std::string* known = nullptr) const;
    bool store(const std::string& host_port, const std::string& algorithm, const std::string& fingerprint);

private:
    std::string path_;
};

}  // namespace proxy
