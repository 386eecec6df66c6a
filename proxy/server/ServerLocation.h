// Where the server of a host and port is: a folder on this machine (the
// server root) or a real server reached over SSH, as ZRP_SERVER_ROOT or the
// section [host:port] / [host] of servers.ini says.
#pragma once

#include "proxy/IniFile.h"
#include "proxy/ServerRoot.h"
#include "proxy/ssh/SshConnection.h"

#include <cstdint>
#include <string>

namespace proxy {

struct ServerLocation {
    enum class Kind { None, Folder, Ssh };
    Kind kind = Kind::None;
    std::string root;          // Folder: the server root
    SshOptions ssh;            // Ssh: how to reach it
    std::string sessions;      // Ssh: folder of the prepared sessions on the server
    ServerSettings settings;   // Ssh: flavour and rate of the section

    static ServerLocation find(const std::string& host, std::uint16_t port);
    // The same from a servers.ini already read (tests).
    static ServerLocation from(const IniFile& ini, const std::string& host, std::uint16_t port);
};

}  // namespace proxy
