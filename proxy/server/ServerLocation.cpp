/*
 * Finds the server for a host and port. A non-empty ZRP_SERVER_ROOT wins over the configuration;
 * otherwise find() loads servers.ini and from() searches its sections. The first section with a
 * usable entry decides, and without one the kind stays None.
 */
#include "proxy/server/ServerLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace proxy {

namespace {

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME. An empty result means
// there is no place to look.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.config" : std::string();
}

// The user database comes first; USER counts only when the uid has no entry there.
std::string local_user() {
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

}  // namespace

ServerLocation ServerLocation::find(const std::string& host, std::uint16_t port) {
    ServerLocation where;
    const char* env = std::getenv("ZRP_SERVER_ROOT");
    if (env && *env) {
        where.kind = Kind::Folder;
        where.root = env;
        return where;
    }
    const std::string config = config_home();
    // Without this return the path would start at the root of the file system.
    if (config.empty()) return where;
    return from(IniFile::load(config + "/zrp-terminal-proxy/servers.ini"), host, port);
}

ServerLocation ServerLocation::from(const IniFile& ini, const std::string& host, std::uint16_t port) {
    ServerLocation where;
    // For host "box" and port 22 this tries "box:22", then "box". A section with neither ssh = yes
    // nor an absolute root is skipped, but keys of two sections are not mixed.
    for (const std::string& section : {host + ":" + std::to_string(port), host}) {
        if (!ini.has_section(section)) continue;
        if (ini.get(section, "ssh") == "yes") {
            where.kind = Kind::Ssh;
            where.ssh.host = host;
            where.ssh.port = port;
            where.ssh.user = ini.get(section, "user", local_user());
            where.ssh.identity = ini.get(section, "identity");
            where.ssh.ciphers = ini.get(section, "ciphers");
            // Seconds a server may leave a request unanswered (and the connect may take).
            const long timeout = std::strtol(ini.get(section, "timeout", "30").c_str(), nullptr, 10);
            // strtol gives 0 for text without digits, so "abc", "0" and "4000" all leave the
            // default of SshOptions in place, while "30s" counts as 30.
            if (timeout >= 1 && timeout <= 3600) where.ssh.timeout_seconds = static_cast<int>(timeout);
            // Connections a big file is read on at once.
            const long streams = std::strtol(ini.get(section, "streams", "4").c_str(), nullptr, 10);
            if (streams >= 1 && streams <= 16) where.ssh.streams = static_cast<unsigned>(streams);
            where.sessions = ini.get(section, "sessions", "sessions");
            where.settings.flavour = ini.get(section, "flavour") == "windows" ? Flavour::Windows : Flavour::Unix;
            where.settings.rate = std::strtoull(ini.get(section, "rate", "0").c_str(), nullptr, 10);
            return where;
        }
        std::string root = ini.get(section, "root");
        // A relative root is ignored, as its meaning would change with the working directory.
        if (!root.empty() && root.front() == '/') {
            where.kind = Kind::Folder;
            where.root = root;
            return where;
        }
    }
    return where;
}

}  // namespace proxy
