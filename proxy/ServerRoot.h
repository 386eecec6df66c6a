// The folder that plays the server (found by ServerLocation): its settings
// (server.ini) and the session folders below it.
#pragma once

#include <cstdint>
#include <string>

namespace proxy {

enum class Flavour { Unix, Windows };

struct ServerSettings {
    Flavour flavour = Flavour::Unix;
    bool busy = false;
    std::uint64_t rate = 0;  // bytes per second, 0 = no limit of its own
};

class ServerRoot {
public:
    // Opens the root folder; false when it is not an accessible folder.
    bool open(const std::string& path);
    ~ServerRoot();
    ServerRoot() = default;
    ServerRoot(const ServerRoot&) = delete;
    ServerRoot& operator=(const ServerRoot&) = delete;

    ServerSettings settings() const;
    // Opens sessions/<id> as a directory descriptor; -1 when the id is not a
    // single safe path component or names no folder.
    int open_session(const std::string& session_id) const;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    static bool is_safe_component(const std::string& name);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace proxy
