// Links between folders of a server root's session: a file is opened in its
// own folder, but a link to another folder of the session still resolves,
// and one that leaves the session still fails.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace proxytest;

TEST(FolderLinks, ALinkToAnotherFolderOfTheSessionIsFollowedOneOutsideIsNot) {
    ServerTree tree;
    tree.add_file("a/b.txt", 3000, 1);
    tree.add_file("c/own.txt", 100, 2);
    std::filesystem::create_directories(tree.base + "/outside");
    write_file(tree.base + "/outside/secret.txt", "secret");
    ASSERT_EQ(symlink("../a/b.txt", (tree.session + "/c/sibling").c_str()), 0);
    ASSERT_EQ(symlink("../../../../outside/secret.txt", (tree.session + "/c/out").c_str()), 0);
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::uint16_t op = peer.create_transfer(term, tree.dest, {"/session/c"});
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{1}, std::uint16_t{0xA003}));
    EXPECT_EQ(sha256_file(tree.dest + "/c/sibling"), sha256_file(tree.session + "/a/b.txt"));
    EXPECT_EQ(sha256_file(tree.dest + "/c/own.txt"), sha256_file(tree.session + "/c/own.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree.dest + "/c/out"));
    EXPECT_TRUE(peer.end());
}
