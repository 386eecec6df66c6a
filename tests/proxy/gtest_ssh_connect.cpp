// The proxy as an SSH client of a real OpenSSH server started by the test:
// the connect events with the server's real host key and negotiated cipher,
// the known-host answers, refused keys and unknown sessions.
#include "support_proxy_peer.h"
#include "support_sshd.h"
#include "support_ssh_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace proxytest;
namespace cmd = zrptpipc::cmd;

namespace {

// Connects the proxy to an SSH server started by the test and checks what it reports, asks and
// refuses. Where only the outcome matters, connect_once makes one connect through a fresh
// ProxyPeer and its handler copies the host key question into a KeyQuestion. Tests that read the
// events keep a peer of their own and open it through SshSession. What lasts from one connect to
// the next belongs to the SshSession, such as the server's key, servers.ini and the known_hosts
// file, so the order of connects within a test matters.
struct KeyQuestion {
    bool asked = false, new_unknown = false, hit_alternative = false;
    std::string algorithm, fingerprint;
};

// Returns the reason the connect ended with, 0 for success. 0xFFFE stands for a peer that never
// got as far as connecting; no test expects it, so it shows up as a mismatch. If no question
// comes, q keeps its defaults and asked stays false.
std::uint16_t connect_once(SshSession& s, bool yes, KeyQuestion& q, const std::string& session) {
    ProxyPeer peer("");
    if (!peer.connected()) return 0xFFFE;
    peer.on_confirm = [&](const Message& m, Message& a) {
        // Other questions pass through without an answer from here, and without marking q as
        // asked.
        if (m.id() != cmd::term::confirm::ctcf_known_host) return;
        std::u16string alg, print;
        m.get_nts("KH2", &alg);
        m.get_nts("KH3", &print);
        q.asked = true;
        q.algorithm = utf8(alg);
        q.fingerprint = utf8(print);
        m.get_bool("KH4", &q.new_unknown);
        m.get_bool("KH5", &q.hit_alternative);
        a.set_bool("KHR1", yes);
    };
    if (!peer.begin(s.log)) return 0xFFFE;
    std::uint16_t term = peer.create_terminal();
    std::uint16_t reason = s.connect(peer, term, session);
    peer.end();
    return reason;
}

}  // namespace

TEST(SshConnect, EventsInOrderWithTheRealKeyAndCipher) {
    // One cipher and one MAC leave nothing to choose, so the negotiated text can be compared word
    // for word.
    SshSession s("Ciphers aes128-ctr\nMACs hmac-sha2-256\n");
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    ProxyPeer peer("");
    ASSERT_NE(s.open(peer), 0) << s.sshd.log();
    std::vector<std::uint32_t> namings;
    std::vector<std::string> after_session;
    auto values = peer.data(0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The data is one flat list in which an event's naming number is followed by its values,
        // so namings have to be picked out by their type and number.
        if (values[i].type != zrptpipc::type_id_uint32) continue;
        const auto n = static_cast<std::uint32_t>(values[i].number);
        // Namings have a top byte that is not zero: 0x03080000 >> 24 is 3, while a small value
        // such as 22 gives 0. Statistics would pass that test with 6 and come at no fixed place,
        // so they are named here.
        if (n == 0x06800000 || (n >> 24) == 0) continue;  // statistics, and the values of an event
        namings.push_back(n);
        // The value right behind the naming is skipped; the three after it, at i + 2 to i + 4, are
        // the cipher text, the fingerprint and the key algorithm.
        if (n == 0x03080000)
            for (std::size_t k = i + 2; k < i + 5 && k < values.size(); ++k) after_session.push_back(utf8(values[k].text));
    }
    const std::vector<std::uint32_t> order = {0x03800000, 0x03400000, 0x03040000, 0x03080000, 0x13800000, 0x13400000};
    // The whole sequence is compared, so a missing, repeated or additional event fails just as a
    // wrong order does.
    EXPECT_EQ(namings, order);
    ASSERT_EQ(after_session.size(), 3u);
    EXPECT_EQ(after_session[0], "aes128-ctr/hmac-sha2-256/none");
    EXPECT_EQ(after_session[1], s.sshd.host_fingerprint());
    EXPECT_EQ(after_session[2], "ssh-ed25519");
    // Statistics count the bytes of the SSH connection: the key exchange alone is more than nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    values = peer.data(0);
    std::uint64_t received = 0;
    // Adds up the second value behind each statistics naming. The bound leaves out a naming at the
    // end of the list whose values are not there.
    for (std::size_t i = 0; i + 2 < values.size(); ++i)
        if (values[i].type == zrptpipc::type_id_uint32 && values[i].number == 0x06800000) received += values[i + 2].number;
    EXPECT_GT(received, 1000u);
    EXPECT_TRUE(peer.end());
}

TEST(SshConnect, NegotiatedCipherTextFollowsTheServer) {
    // AEAD ciphers such as GCM and ChaCha20-Poly1305 authenticate the data themselves and
    // negotiate no separate MAC, so the middle part names the cipher's own method instead.
    const std::pair<const char*, const char*> cases[] = {
        {"Ciphers aes256-ctr\nMACs hmac-sha2-512\n", "aes256-ctr/hmac-sha2-512/none"},
        {"Ciphers aes128-gcm@openssh.com\n", "aes128-gcm@openssh.com/aead-gcm/none"},
        {"Ciphers chacha20-poly1305@openssh.com\n", "chacha20-poly1305@openssh.com/aead-poly1305/none"},
    };
    for (const auto& [config, text] : cases) {
        // The configuration is given when the session is built, so each row needs a server of its
        // own.
        SshSession s(config);
        ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
        ProxyPeer peer("");
        ASSERT_NE(s.open(peer), 0) << s.sshd.log();
        std::string negotiated;
        auto values = peer.data(0);
        for (std::size_t i = 0; i + 2 < values.size(); ++i)
            if (values[i].type == zrptpipc::type_id_uint32 && values[i].number == 0x03080000)
                negotiated = utf8(values[i + 2].text);
        EXPECT_EQ(negotiated, text) << config;
        EXPECT_TRUE(peer.end());
    }
}

TEST(SshConnect, KnownHostAnswersAndAChangedKey) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    struct Step {
        const char* what;
        bool change_key, answer;
        std::uint16_t reason;
        bool asked, new_unknown, hit_alternative;
    };
    // The rows build on each other. The refusal in the first stores nothing, so the second is
    // asked again; its yes is stored, and the third connects in silence. The key is replaced once,
    // in the fourth row, and the fifth meets that same new key, which shows that being refused did
    // not make it known.
    const Step steps[] = {
        {"unknown host refused", false, false, 0xB002, true, true, false},
        {"unknown host trusted", false, true, 0, true, true, false},
        {"known host, no question", false, true, 0, false, false, false},
        // A changed key is refused without a question, even by a client that
        // would say yes to anything: only removing the known key lets it in.
        {"changed key, client says no", true, false, 0xB002, false, false, false},
        {"changed key, client says yes", false, true, 0xB002, false, false, false},
    };
    // Taken before the loop, because the key is replaced inside it and host_fingerprint() then
    // gives the new one.
    const std::string first_key = s.sshd.host_fingerprint();
    for (const auto& step : steps) {
        if (step.change_key) {
            ASSERT_TRUE(s.sshd.replace_host_key());
        }
        KeyQuestion q;
        EXPECT_EQ(connect_once(s, step.answer, q, SshSession::kSession), step.reason) << step.what;
        EXPECT_EQ(q.asked, step.asked) << step.what;
        // Without a question the other fields hold only their defaults, so there is nothing to
        // compare.
        if (!q.asked) continue;
        EXPECT_EQ(q.new_unknown, step.new_unknown) << step.what;
        EXPECT_EQ(q.hit_alternative, step.hit_alternative) << step.what;
        EXPECT_EQ(q.algorithm, "ssh-ed25519") << step.what;
        EXPECT_EQ(q.fingerprint, s.sshd.host_fingerprint()) << step.what;
    }
    // The old key stays; one line names both fingerprints.
    const std::string known = read_file(s.logdir + "/known_hosts");
    // By now the server's fingerprint is that of the new key, which two refused connects must not
    // have put into the file.
    EXPECT_EQ(known.find(s.sshd.host_fingerprint()), std::string::npos) << known;
    const std::string log = s.log_text();
    std::size_t named = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("changed") != std::string::npos && line.find(s.sshd.host_fingerprint()) != std::string::npos &&
            line.find(first_key) != std::string::npos)
            ++named;
    EXPECT_EQ(named, 2u) << log;  // one per refused connect
    // Once the user removed the known key, the new one is asked about and kept.
    std::filesystem::remove(s.logdir + "/known_hosts");
    KeyQuestion q;
    EXPECT_EQ(connect_once(s, true, q, SshSession::kSession), 0);
    EXPECT_TRUE(q.asked && q.new_unknown);
    // The proxy's own cache, never the user's.
    EXPECT_NE(read_file(s.logdir + "/known_hosts").find(s.sshd.host_fingerprint()), std::string::npos);
}

TEST(SshConnect, RefusedKeyAndSessionsThatAreNotThere) {
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    std::filesystem::create_directories(s.base + "/elsewhere");
    // The first row shows that the setup works, so the refusals behind it come from the identifier
    // alone. The row through ../sessions/ ends in the name of a session that does exist: it has to
    // fail for its form, not for a missing folder.
    const std::pair<std::string, std::uint16_t> cases[] = {
        {SshSession::kSession, 0}, {"no-such-session", 0x9008}, {"..", 0x9008},
        {"../sessions/" + std::string(SshSession::kSession), 0x9008}, {"", 0x9008},
    };
    for (const auto& [id, reason] : cases) {
        KeyQuestion q;
        EXPECT_EQ(connect_once(s, true, q, id), reason) << id;
    }
    // A session that is a link is not a prepared session folder.
    std::filesystem::create_directory_symlink(s.base + "/elsewhere", s.sessions + "/linked");
    KeyQuestion q;
    // The link's target is a real folder, so only its being a link can cause the refusal.
    EXPECT_EQ(connect_once(s, true, q, "linked"), 0x9008);
    // A key the server does not know.
    s.write_ini("identity=" + s.sshd.refused_identity() + "\n");
    EXPECT_EQ(connect_once(s, true, q, SshSession::kSession), 0x9008);
    // Nobody listening on the port.
    s.write_ini("", 1);
    // A connection that can't be made gives the same reason as a refused host key, while a refused
    // login shares 0x9008 with an unknown session.
    EXPECT_EQ(connect_once(s, true, q, SshSession::kSession), 0xB002);
    // Checked last, so that the log covers the successful connect as well as the failed ones.
    EXPECT_EQ(s.log_text().find(SshSession::kSession), std::string::npos) << "the session identifier was logged";
}

TEST(SshConnect, TheReadmesServersIniExampleConnectsAsWritten) {
    const char* tests = std::getenv("VTDL_TEST_DATA");
    ASSERT_TRUE(tests) << "VTDL_TEST_DATA names the tests' folder";
    const std::string readme = read_file(std::string(tests) + "/../README.md");
    const auto section = readme.find("## Downloading from an SSH server");
    ASSERT_NE(section, std::string::npos);
    // The first indented block of the section, comments and all, with only
    // the host and the values that name this machine's server put in.
    std::istringstream in(readme.substr(section));
    std::string line, ini;
    bool inside = false;
    while (std::getline(in, line)) {
        const bool indented = line.rfind("    ", 0) == 0;
        // Only the first run of indented lines is taken. An empty line is not indented either, so
        // it ends the block too.
        if (!indented && inside) break;
        if (!indented) continue;
        inside = true;
        ini += line.substr(4) + "\n";
    }
    ASSERT_NE(ini.find("ssh=yes"), std::string::npos) << ini;
    SshSession s;
    ASSERT_TRUE(s.sshd.running()) << s.sshd.log();
    // Swaps the value behind a key and leaves the rest of its line, so the comments stay. For
    // "\nuser=downloads ; login name" the match is at 0 and the key has 4 characters, so the value
    // begins at 6 and ends before the blank. The leading break keeps a key from matching in the
    // middle of a line.
    auto put = [&](const std::string& key, const std::string& value) {
        const auto at = ini.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const auto begin = at + key.size() + 2;
        const auto end = ini.find_first_of(" \t\n", begin);
        ini.replace(begin, end - begin, value);
    };
    // The count takes in both brackets, hence the + 1. The section names the port too, as the
    // test's server has its own.
    ini.replace(ini.find('['), ini.find(']') - ini.find('[') + 1, "[localhost:" + std::to_string(s.port) + "]");
    put("user", s.sshd.user());
    put("identity", s.sshd.identity());
    put("sessions", s.sessions);
    ASSERT_NE(ini.find("; login name"), std::string::npos) << "the comments stay: " << ini;
    write_file(s.config + "/zrp-terminal-proxy/servers.ini", ini);
    KeyQuestion q;
    EXPECT_EQ(connect_once(s, true, q, SshSession::kSession), 0) << ini << s.log_text();
}
