// Which server a host and port name: the section [host:port] before [host],
// ssh=yes for a server over SSH with its keys and defaults, root= for a folder.
#include "proxy/server/ServerLocation.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using proxy::IniFile;
using proxy::ServerLocation;
using Kind = ServerLocation::Kind;

TEST(ServerLocation, SectionsAndKeys) {
    const IniFile ini = IniFile::parse(
        "[files.example.org:2222]\n"
        "ssh=yes\nuser=downloads\nidentity=/keys/id\nsessions=/srv/prepared\nflavour=windows\nrate=5000\n"
        "ciphers=aes128-ctr\n"
        "[files.example.org]\nroot=/var/zrp\n"
        "[plain.example.org]\nssh=yes\n"
        "[relative.example.org]\nroot=not/absolute\n");
    const ServerLocation ssh = ServerLocation::from(ini, "files.example.org", 2222);
    ASSERT_EQ(ssh.kind, Kind::Ssh);
    EXPECT_EQ(ssh.ssh.host, "files.example.org");
    EXPECT_EQ(ssh.ssh.port, 2222);
    EXPECT_EQ(ssh.ssh.user, "downloads");
    EXPECT_EQ(ssh.ssh.identity, "/keys/id");
    EXPECT_EQ(ssh.ssh.ciphers, "aes128-ctr");
    EXPECT_EQ(ssh.sessions, "/srv/prepared");
    EXPECT_EQ(ssh.settings.flavour, proxy::Flavour::Windows);
    EXPECT_EQ(ssh.settings.rate, 5000u);

    // Another port of the same host falls back to [host].
    const ServerLocation folder = ServerLocation::from(ini, "files.example.org", 22);
    ASSERT_EQ(folder.kind, Kind::Folder);
    EXPECT_EQ(folder.root, "/var/zrp");

    const ServerLocation defaults = ServerLocation::from(ini, "plain.example.org", 22);
    ASSERT_EQ(defaults.kind, Kind::Ssh);
    EXPECT_EQ(defaults.ssh.user, getpwuid(getuid())->pw_name);
    EXPECT_EQ(defaults.ssh.identity, "");
    EXPECT_EQ(defaults.sessions, "sessions");
    EXPECT_EQ(defaults.settings.flavour, proxy::Flavour::Unix);

    EXPECT_EQ(ServerLocation::from(ini, "relative.example.org", 22).kind, Kind::None);
    EXPECT_EQ(ServerLocation::from(ini, "unknown.example.org", 22).kind, Kind::None);
}
