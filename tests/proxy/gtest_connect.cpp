// The connect sequence: host-key confirmations with each answer, the
// known-hosts cache, a changed key, authentication and a busy server.
#include "support_proxy_peer.h"
#include "support_server_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// What one connect asked about the host key. If asked is false the other fields only hold their
// defaults; known is also empty when the question carries no KH6.
struct KeyQuestion {
    bool asked = false, new_unknown = false, hit_alternative = false;
    std::string algorithm, fingerprint, known;
};

// Connects once through a new proxy, answering the host-key question with `yes`.
std::uint16_t connect_once(ServerTree& tree, bool yes, KeyQuestion& q, const std::string& session = ServerTree::kSession) {
    ProxyPeer peer(tree.root);
    // 0xFFFE reports that the proxy could not be reached or begun, and differs from every reason
    // the tests expect.
    if (!peer.connected()) return 0xFFFE;
    // Set before the connect, which raises the question. It writes to q by reference, which is
    // fine because the peer ends with this function while q belongs to the caller.
    peer.on_confirm = [&](const Message& m, Message& a) {
        if (m.id() != cmd::term::confirm::ctcf_known_host) return;
        std::u16string alg, print;
        m.get_nts("KH2", &alg);
        m.get_nts("KH3", &print);
        q.asked = true;
        q.algorithm = utf8(alg);
        q.fingerprint = utf8(print);
        m.get_bool("KH4", &q.new_unknown);
        m.get_bool("KH5", &q.hit_alternative);
        std::u16string known;
        if (m.get_nts("KH6", &known) == 0) q.known = utf8(known);
        a.set_bool("KHR1", yes);
    };
    if (!peer.begin(tree.log)) return 0xFFFE;
    std::uint16_t term = peer.create_terminal();
    std::uint16_t reason = peer.connect(term, session);
    peer.end();
    return reason;
}

}  // namespace

// The steps share one tree and must run in this order, as each relies on what the earlier ones
// left behind. A refusal stores nothing, so the same question comes again in the next step; an
// accepted key is then known and raises no question, even to a new proxy.
TEST(Connect, HostKeyConfirmationAnswers) {
    ServerTree tree;
    struct Step {
        const char* what;
        const char* fault;
        bool answer;
        std::uint16_t reason;
        bool asked, new_unknown, hit_alternative;
    };
    const Step steps[] = {
        {"unknown host refused", "", false, 0xB002, true, true, false},
        {"unknown host trusted", "", true, 0, true, true, false},
        {"known host, no question", "", true, 0, false, false, false},
        {"changed key refused", "key-change\n", false, 0xB002, true, false, true},
        {"changed key trusted", "", true, 0, true, false, true},
        {"new key now known", "", false, 0, false, false, false},
    };
    std::string first_print;
    for (const auto& s : steps) {
        // An empty fault leaves the fault file as it is. The changed key outlasts its fault, so
        // the step after the refusal meets it again without setting anything.
        if (*s.fault) tree.set_faults(s.fault);
        KeyQuestion q;
        EXPECT_EQ(connect_once(tree, s.answer, q), s.reason) << s.what;
        EXPECT_EQ(q.asked, s.asked) << s.what;
        if (!q.asked) continue;
        EXPECT_EQ(q.new_unknown, s.new_unknown) << s.what;
        EXPECT_EQ(q.hit_alternative, s.hit_alternative) << s.what;
        EXPECT_EQ(q.algorithm, "ssh-ed25519");
        EXPECT_EQ(q.fingerprint.rfind("SHA256:", 0), 0u);
        EXPECT_EQ(q.fingerprint.size(), 7u + 43u);  // unpadded base64 of 32 bytes
        // Taken from the first question and kept, so it is still the old key when the changed one
        // turns up.
        if (first_print.empty()) first_print = q.fingerprint;
        if (s.hit_alternative) {
            EXPECT_NE(q.fingerprint, first_print) << s.what;
            // The key accepted before comes along for the user to compare.
            EXPECT_EQ(q.known, first_print) << s.what;
        } else {
            EXPECT_EQ(q.known, "") << s.what;
        }
    }
    EXPECT_EQ(tree.faults(), "");  // the key-change fault was used up
}

TEST(Connect, SessionMustBeAFolderNamedBySafeId) {
    ServerTree tree;
    std::filesystem::create_directories(tree.root + "/elsewhere");
    // The id that goes through ../sessions/ ends in a valid session name and must still be
    // refused, with the same reason as an id that does not exist.
    const std::pair<std::string, std::uint16_t> cases[] = {
        {ServerTree::kSession, 0}, {"no-such-session", 0x9008}, {"..", 0x9008},
        {"../sessions/" + std::string(ServerTree::kSession), 0x9008}, {"", 0x9008},
    };
    for (const auto& [id, reason] : cases) {
        KeyQuestion q;
        EXPECT_EQ(connect_once(tree, true, q, id), reason) << id;
    }
}

TEST(Connect, BusyServerAndMissingRoot) {
    ServerTree tree;
    KeyQuestion q;
    tree.set_faults("busy\n");
    EXPECT_EQ(connect_once(tree, true, q), 0xB001);
    EXPECT_EQ(connect_once(tree, true, q), 0);  // the fault is met once
    // Unlike the fault, this setting stays in force for every later connect to this root.
    write_file(tree.root + "/server.ini", "busy=true\n");
    EXPECT_EQ(connect_once(tree, true, q), 0xB001);
    std::string root = tree.root;
    // connect_once reads tree.root on each call, so the next proxy starts with a folder that does
    // not exist and gives another reason than busy.
    tree.root = tree.base + "/nowhere";
    EXPECT_EQ(connect_once(tree, true, q), 0xB002);
    tree.root = root;
}

TEST(Connect, SessionNegotiatedCarriesCipherKeyAndStatistics) {
    ServerTree tree;
    for (bool plain : {false, true}) {
        ProxyPeer peer(tree.root);
        peer.on_confirm = [](const Message& q, Message& a) {
            // Only the first pass needs this answer; by the second the key is known from the same
            // tree.
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        };
        ASSERT_TRUE(peer.begin(tree.log));
        std::uint16_t term = peer.create_terminal();
        ASSERT_EQ(peer.connect(term, ServerTree::kSession, ~0ull, plain), 0);
        auto values = peer.data(0);
        std::vector<std::string> after_session;
        // Finds the marker 0x03080000, skips the value after it and takes the next three texts:
        // cipher, fingerprint and key algorithm. The bound on k keeps a short list from being read
        // past its end, and the size check then fails.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].type == zrptpipc::type_id_uint32 && values[i].number == 0x03080000)
                for (std::size_t k = i + 2; k < i + 5 && k < values.size(); ++k) after_session.push_back(utf8(values[k].text));
        ASSERT_EQ(after_session.size(), 3u);
        EXPECT_EQ(after_session[0], plain ? "" : "aes128-ctr/vmac-aes/padding");
        EXPECT_EQ(after_session[1].rfind("SHA256:", 0), 0u);
        EXPECT_EQ(after_session[2], "ssh-ed25519");
        if (!plain) {
            // Statistics once a second while connected: tcp kind, two values, a time.
            std::this_thread::sleep_for(std::chrono::milliseconds(2300));
            int stats = 0;
            for (const auto& v : peer.data(0))
                if (v.type == zrptpipc::type_id_uint32 && v.number == 0x06800000) ++stats;
            // About two reports fit into 2.3 seconds; the range of 1 to 4 leaves room for a slow
            // machine.
            EXPECT_GE(stats, 1);
            EXPECT_LE(stats, 4);
        }
        EXPECT_TRUE(peer.end());
    }
}
