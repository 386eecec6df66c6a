/*
 * Holds one descriptor for the root folder, from which the settings and the session folders are
 * reached, so open comes first. The destructor closes that descriptor.
 */
#include "proxy/ServerRoot.h"

#include "proxy/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace proxy {

ServerRoot::~ServerRoot() {
    if (fd_ >= 0) close(fd_);
}

bool ServerRoot::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The old folder is given up only once the new one is open, so a failed call changes nothing.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    path_ = path;
    return true;
}

ServerSettings ServerRoot::settings() const {
    ServerSettings s;
    IniFile ini = IniFile::load_at(fd_, "server.ini");
    s.flavour = ini.get("", "flavour") == "windows" ? Flavour::Windows : Flavour::Unix;
    s.busy = ini.get("", "busy") == "true";
    s.rate = std::strtoull(ini.get("", "rate", "0").c_str(), nullptr, 10);
    return s;
}

bool ServerRoot::is_safe_component(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

int ServerRoot::open_session(const std::string& id) const {
    if (fd_ < 0 || !is_safe_component(id)) return -1;
    int sessions = openat(fd_, "sessions", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sessions < 0) return -1;
    int fd = openat(sessions, id.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(sessions);
    return fd;
}

}  // namespace proxy
