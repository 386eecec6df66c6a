// The server's host key: kept in the server root when it can be, else a key
// of this user's own beside the proxy's files, with one warning line; and the
// demo's case, a root prepared by root whose key another user cannot read,
// where that user is asked about the key once, not on every launch.
#include "proxy/HostKey.h"
#include "proxy/ServerRoot.h"
#include "platform/process.h"
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

using namespace proxytest;
namespace fs = std::filesystem;

namespace {

struct Loaded {
    bool ok = false;
    std::string fingerprint, warning;
};

Loaded load(const std::string& root_path, const std::string& own_dir) {
    proxy::ServerRoot root;
    if (!root.open(root_path)) return {};
    proxy::HostKey key;
    Loaded out;
    out.ok = key.load_or_create(root, own_dir);
    out.fingerprint = key.fingerprint();
    out.warning = key.warning();
    return out;
}

unsigned mode_of(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(HostKey, KeptInTheRootOrAsThisUsersOwn) {
    struct Case {
        const char* what;
        std::function<void(ServerTree&)> prepare;
        bool own_folder;
        const char* warning;   // part of the warning line; "" = none
        bool stable;           // the same key on the next load
        bool root_key_made;    // host_key is then a key file in the root
    };
    const auto key_elsewhere = [](ServerTree& t) {
        fs::create_directories(t.base + "/other");
        load(t.base + "/other", "");
        fs::create_symlink(t.base + "/other/host_key", t.root + "/host_key");
    };
    const Case cases[] = {
        {"missing key is made in the root", [](ServerTree&) {}, true, "", true, true},
        {"garbled key is replaced", [](ServerTree& t) { write_file(t.root + "/host_key", "garbage\n"); }, true, "",
         true, true},
        {"a link is not followed", key_elsewhere, true, "cannot be read", true, false},
        {"a folder in its place", [](ServerTree& t) { fs::create_directory(t.root + "/host_key"); }, true,
         "cannot be read (not a regular file); made this user's own key", true, false},
        {"no folder of its own either", key_elsewhere, false, "a new key for this connection only", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerTree tree;
        c.prepare(tree);
        const std::string own = c.own_folder ? tree.logdir : std::string();
        const Loaded first = load(tree.root, own), second = load(tree.root, own);
        ASSERT_TRUE(first.ok && second.ok);
        EXPECT_EQ(first.fingerprint.rfind("SHA256:", 0), 0u);
        EXPECT_EQ(first.fingerprint == second.fingerprint, c.stable);
        if (*c.warning) {
            EXPECT_NE(first.warning.find(c.warning), std::string::npos) << first.warning;
            EXPECT_EQ(first.warning.find('\n'), std::string::npos);
        } else {
            EXPECT_EQ(first.warning, "");
            EXPECT_EQ(second.warning, "");
        }
        if (c.root_key_made) {
            EXPECT_EQ(mode_of(tree.root + "/host_key"), 0600u);
        }
        const std::string own_key = proxy::HostKey::own_key_path(tree.logdir, tree.root);
        EXPECT_EQ(fs::exists(own_key), !c.root_key_made && c.own_folder);
        if (fs::exists(own_key)) {
            EXPECT_EQ(mode_of(own_key), 0600u);
            EXPECT_EQ(mode_of(tree.logdir + "/host_keys"), 0700u);
        }
    }
}

// The demo prepared by root: a root-owned key (0600) in a root-owned server
// root. Another user's two launches (two proxies): asked once, each proxy
// logs one warning line, the root's key is left alone. Run as root, the
// other user is `nobody` through setpriv; otherwise the key is made
// unreadable by its mode.
TEST(HostKey, AnotherUsersKeyIsAskedAboutOnce) {
    ServerTree tree;
    ASSERT_TRUE(load(tree.root, "").ok);
    const std::string root_key = read_file(tree.root + "/host_key");
    ASSERT_FALSE(root_key.empty());
    const std::string user = tree.base + "/user";
    fs::create_directories(user + "/data");
    fs::create_directories(user + "/run");
    const std::string log = user + "/data/zrp.log";

    std::vector<std::string> command;
    if (geteuid() == 0) {
        const char* setpriv = "/usr/bin/setpriv";
        if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "running as root without setpriv (util-linux)";
        // The other user reaches the tree and its own folders; programs are
        // copied in, since the build folder may be closed to it.
        fs::create_directories(user + "/bin");
        fs::copy_file(VTDL_CONNECT_TWICE, user + "/bin/connect-twice");
        fs::copy_file(staged_proxy(), user + "/bin/zrp-terminal-proxy");
        for (const std::string& folder : {tree.base, tree.root, tree.root + "/sessions", tree.session})
            chmod(folder.c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(user))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(user.c_str(), 65534, 65534), 0);
        chmod((user + "/run").c_str(), 0700);
        // TSAN_OPTIONS names a suppressions file in the source tree, which
        // the other user may not reach; its programs do not use Qt, which
        // is all that file is for.
        command = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env", "-u", "TSAN_OPTIONS",
                   "HOME=" + user, "XDG_RUNTIME_DIR=" + user + "/run", "VTDL_INSTALL_DIR=" + user + "/bin",
                   user + "/bin/connect-twice", tree.root, log};
    } else {
        chmod((tree.root + "/host_key").c_str(), 0);
        command = {VTDL_CONNECT_TWICE, tree.root, log};
    }
    const auto output = platform::run_and_capture(command[0], {command.begin() + 1, command.end()},
                                                  std::chrono::seconds(60));
    ASSERT_TRUE(output.has_value()) << "the other user's connects did not run";

    std::istringstream lines(*output);
    std::string word, fingerprint[2];
    unsigned reason[2] = {1, 1};
    int asked[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) lines >> word >> reason[i] >> word >> asked[i] >> fingerprint[i];
    EXPECT_EQ(reason[0], 0u) << *output;
    EXPECT_EQ(reason[1], 0u) << *output;
    EXPECT_EQ(asked[0], 1) << *output;
    EXPECT_EQ(asked[1], 0) << *output;

    const std::string text = read_file(log);
    std::size_t warnings = 0;
    for (std::size_t at = text.find("warning: host key"); at != std::string::npos;
         at = text.find("warning: host key", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << text;
    EXPECT_NE(text.find(tree.root + "/host_key cannot be read (Permission denied)"), std::string::npos) << text;
    EXPECT_EQ(text.find(ServerTree::kSession), std::string::npos);
    chmod((tree.root + "/host_key").c_str(), 0600);  // back from the mode case
    EXPECT_EQ(read_file(tree.root + "/host_key"), root_key);
    EXPECT_EQ(mode_of(proxy::HostKey::own_key_path(user + "/data", tree.root)), 0600u);
}

}  // namespace
