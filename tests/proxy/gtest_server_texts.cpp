// Texts a server or its operator hands the proxy: servers.ini values with
// comments behind them, owner and group names of listing lines, and session
// names that look like partial names.
#include "proxy/IniFile.h"
#include "proxy/ListingFormatter.h"
#include "proxy/PartName.h"

#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

using namespace proxytest;
using proxy::DirectoryEntry;
using proxy::IniFile;
using proxy::ListingFormatter;
using proxy::PartName;

// Feeds awkward text into three places that take it from outside: values of an ini section, the
// owner and group columns of a listing line, and the partial names chosen beside a session's own
// names. Three of the tests call the parser, the formatter and the name chooser directly. The last
// one runs a whole transfer through a ProxyPeer and compares the files on disk, so that the naming
// is also proved end to end.
TEST(IniFile, CommentsBehindAValueAreNotPartOfIt) {
    const IniFile ini = IniFile::parse(
        "[s]\n"
        "user=downloads                     ; login name\n"
        "identity=/home/me/.ssh/id_x # key\n"
        "tab=value\t;comment\n"
        "empty=   ; nothing\n"
        "inner=a;b#c\n"
        "url=http://h/p?q=1;x=2\n"
        "; rate=5\n"
        "# flavour=windows\n");
    // A ; or # opens a comment only behind a blank or tab, so a;b#c stays whole while the value
    // before "\t;comment" is cut to "value". The default "-" tells a key that is not there (rate,
    // flavour) from one that is there but empty.
    const std::pair<const char*, const char*> cases[] = {
        {"user", "downloads"}, {"identity", "/home/me/.ssh/id_x"}, {"tab", "value"}, {"empty", ""},
        {"inner", "a;b#c"},    {"url", "http://h/p?q=1;x=2"},      {"rate", "-"},   {"flavour", "-"},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(ini.get("s", key, "-"), value) << key;
}

TEST(ListingFormatter, OwnerAndGroupCarryNoControlsBlanksOrBrokenUtf8) {
    struct Case {
        const char* owner;
        const char* group;
        const char* shown_owner;
        const char* shown_group;
    };
    // Each bad byte becomes one question mark: the two bytes of a C1 control give two, the three
    // of a surrogate give three. An empty name becomes a single one, since an empty column would
    // shift the fields behind it. The literal after \x9b is split because the hex escape would
    // otherwise take in the digits 31.
    const Case cases[] = {
        {"alice", "staff", "alice", "staff"},
        {"esc\x1b[2J", "bell\x07", "esc?[2J", "bell?"},
        {"c1\xc2\x9b" "31m", "nel\xc2\x85", "c1??31m", "nel??"},
        {"surrogate\xed\xa0\x80", "latin1\xe9", "surrogate???", "latin1?"},
        {"two words", "line\nfeed", "two?words", "line?feed"},
        {"", "\x7f", "?", "?"},
        {"日本", "grüppe", "日本", "grüppe"},
    };
    for (const auto& c : cases) {
        DirectoryEntry e;
        e.name = "file.txt";
        e.mode = S_IFREG | 0644;
        e.owner = c.owner;
        e.group = c.group;
        e.size = 42;
        std::vector<std::string> lines;
        ListingFormatter::ls({e}, false, [&](const std::string& l) { lines.push_back(l); });
        ASSERT_EQ(lines.size(), 1u) << c.owner;
        EXPECT_TRUE(ListingFormatter::is_listable(lines[0])) << lines[0];
        // The fields a reader splits at blanks stay where they belong.
        std::istringstream fields(lines[0]);
        std::string mode, links, owner, group, size;
        fields >> mode >> links >> owner >> group >> size;
        EXPECT_EQ(owner, c.shown_owner);
        EXPECT_EQ(group, c.shown_group);
        // Catches a shifted column: with "two words" left as it is, group would read "words" and
        // size would read the group's text.
        EXPECT_EQ(size, "42") << lines[0];
    }
}

namespace {

// Builds a plan entry from its path parts: {"top", "x"} becomes "top/x". The list must not be
// empty, as front() needs a first part.
proxy::PlannedFile planned(std::vector<std::string> parts) {
    proxy::PlannedFile f;
    f.name = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) f.name += "/" + parts[i];
    return f;
}

}  // namespace

// Puts names into one folder whose plain partial names are already taken: dup would get .part.dup,
// which is a file of its own, and sub would get .part.sub, which is a folder.
TEST(PartName, NeverAFinalNameNorAnotherFilesPartialName) {
    // Every name of one folder that looks like another's partial name.
    const std::vector<std::string> names = {"dup", ".part.dup", ".part..part.dup", "x", ".part.x~0", "y",
                                            ".part.y"};
    proxy::TransferPlan plan;
    for (const auto& n : names) plan.files.push_back(planned({"top", n}));
    // This is plan.files[7], behind the seven names above. Its own folder holds nothing that
    // collides, so it gets the plain form although top has a .part.dup.
    plan.files.push_back(planned({"other", "dup"}));
    plan.folders.push_back({"top"});
    plan.folders.push_back({"top", ".part.sub"});
    plan.files.push_back(planned({"top", "sub"}));
    const int dir = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const PartName parts(plan, ".part.");
    std::set<std::string> seen;
    for (const auto& f : plan.files) {
        // Partial names need to differ only within one folder, so other/dup is left out of the
        // comparison.
        if (f.folder() != "top") continue;
        const std::string p = parts.for_file(dir, f);
        EXPECT_EQ(p.rfind(".part.", 0), 0u) << p;
        // insert reports false for a name already in the set, which is how two files sharing a
        // partial name show up.
        EXPECT_TRUE(seen.insert(p).second) << "shared: " << p;
        for (const auto& n : names) EXPECT_NE(p, n) << f.name;
        EXPECT_NE(p, ".part.sub");
        // The same plan gives the same name again (a resume finds it).
        EXPECT_EQ(p, PartName(plan, ".part.").for_file(dir, f));
    }
    // Where nothing collides, the plain form that records already know.
    EXPECT_EQ(parts.for_file(dir, plan.files[7]), ".part.dup");
    close(dir);
}

TEST(Transfer, SessionNamesThatLookLikePartialNamesArriveUnderTheirOwnNames) {
    ServerTree tree;
    const std::vector<std::string> names = {"dup", ".part.dup", ".part..part.dup", "z/.part.a", "z/a"};
    unsigned seed = 1;
    // Each file gets its own seed and size (1017, 1034, 1051 and so on), so content that lands
    // under the wrong name fails the comparison below.
    for (const auto& n : names) tree.add_file(n, 1000 + seed * 17, seed), ++seed;
    ProxyPeer peer(tree.root);
    std::uint16_t term = peer.open_session(tree.log, ServerTree::kSession);
    ASSERT_NE(term, 0);
    std::vector<std::string> sources;
    // Four sources for five files: z is asked for as a folder and brings both of its files.
    for (const auto& n : {"dup", ".part.dup", ".part..part.dup", "z"}) sources.push_back(std::string("/session/") + n);
    std::uint16_t op = peer.create_transfer(term, tree.dest, sources);
    ASSERT_TRUE(peer.run(term, op));
    EXPECT_EQ(peer.result(term, op), std::make_pair(std::uint8_t{0}, std::uint16_t{0}));
    std::size_t ended = 0;
    for (const auto& e : peer.transfer_events(op))
        if (e.command == 4 && e.flags == 64) ++ended;
    EXPECT_EQ(ended, names.size());
    for (const auto& n : names) EXPECT_EQ(read_file(tree.dest + "/" + n), read_file(tree.session + "/" + n)) << n;
    std::size_t written = 0;
    // Folders add nothing to the sum, so z does not count, but a leftover partial file at any
    // depth would.
    for (auto& e : std::filesystem::recursive_directory_iterator(tree.dest)) written += e.is_regular_file();
    EXPECT_EQ(written, names.size());  // no partial file left beside them
    EXPECT_TRUE(peer.end());
}
