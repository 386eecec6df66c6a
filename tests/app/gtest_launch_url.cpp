// The launch URL check on the real start-up code, with hostile input.
#include "app/VtdlLaunchUrl.h"
#include "fs/base/VtfsUtility.h"
#include "support_message_capture.h"

#include <QLoggingCategory>
#include <cctype>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using vtdl::VtdlLaunchUrl;

namespace {

const std::string kPrefix = "vormel-tessaly-downloader://launch/?";

struct Accepted {
    const char* host;
    int port;
    const char* transport;
    std::string session_id;
};

// The refusal pointer picks the branch the test takes: null means the launch must be accepted with
// the values in accepted, while a non-null pointer, even to an empty string, means it must be
// refused.
struct Case {
    // Turned into the gtest parameter name, which must be unique, so two names must still differ
    // once their punctuation and spaces have become underscores.
    const char* name;
    std::optional<std::string> argument;  // none: no argument at all
    // Refused: the one log line, or "" for a refusal without one.
    const char* refusal;
    Accepted accepted;
};

const char* const kNoUrl = "vtdl::main Given url query dose not include 'url' ";
const char* const kNoSession = "vtdl::main Given url query dose not include 'sessionId' ";

std::string launch(const std::string& query)
{
    return kPrefix + query;
}

// Escapes are undone twice, once for the launch query and once for the server URL in it: %2568ost
// becomes %68ost and then host, and h%2501x ends up with a control character and is refused. The
// rows also pin the order of the checks. With both keys missing the line names url, and an ftp
// server is refused silently even without a sessionId, so the server URL is judged before the
// session id. A missing port and port 0 both give the transport's default, such as 874 for tcp.
const Case kCases[] = {
    {"no argument", std::nullopt, "vtdl::main Insufficient arguments ", {}},
    {"empty argument", std::string(), "vtdl::main Given argument is not URL ", {}},
    {"not a url", "vormel-tessaly-downloader://[x]/?url=tcp%3A%2F%2Fh&sessionId=s",
     "vtdl::main Given argument is not URL ", {}},
    {"wrong scheme", "https://example.com/?url=tcp%3A%2F%2Fh&sessionId=s",
     "vtdl::main Given url not a scheme of 'vormel-tessaly-downloader' ", {}},
    {"no query", "vormel-tessaly-downloader://launch/path", "vtdl::main Given url do not have any query ", {}},
    {"no url", launch("sessionId=s"), kNoUrl, {}},
    {"neither url nor sessionId", launch("locale=ja"), kNoUrl, {}},
    {"no sessionId", launch("url=tcp%3A%2F%2Fh"), kNoSession, {}},
    {"ftp server", launch("url=ftp%3A%2F%2Fh&sessionId=s"), "", {}},
    {"ftp server without sessionId", launch("url=ftp%3A%2F%2Fh"), "", {}},
    {"empty server url", launch("url=&sessionId=s"), "", {}},
    {"server url without host", launch("url=tcp%3A%2F%2F%3A874&sessionId=s"), "", {}},
    {"server port out of range", launch("url=tcp%3A%2F%2Fh%3A99999&sessionId=s"), "", {}},
    {"negative server port", launch("url=tcp%3A%2F%2Fh%3A-1&sessionId=s"), "", {}},
    {"control character in host", launch("url=tcp%3A%2F%2Fh%2501x&sessionId=s"), "", {}},
    {"space in host", launch("url=tcp%3A%2F%2Fa%20b&sessionId=s"), "", {}},
    {"scheme only", launch("url=tcp%3Ah&sessionId=s"), "", {}},

    {"tcp without port", launch("url=tcp%3A%2F%2Fserver.example&sessionId=s"), nullptr,
     {"server.example", 874, "tcp", "s"}},
    {"tcp port 0", launch("url=tcp%3A%2F%2Fh%3A0&sessionId=s"), nullptr, {"h", 874, "tcp", "s"}},
    {"tcp port 1", launch("url=tcp%3A%2F%2Fh%3A1&sessionId=s"), nullptr, {"h", 1, "tcp", "s"}},
    {"tcp port 65535", launch("url=tcp%3A%2F%2Fh%3A65535&sessionId=s"), nullptr, {"h", 65535, "tcp", "s"}},
    {"romt default", launch("url=romt%3A%2F%2Fh&sessionId=s"), nullptr, {"h", 65520, "romt", "s"}},
    {"wss default", launch("url=wss%3A%2F%2Fh&sessionId=s"), nullptr, {"h", 443, "wss", "s"}},
    {"ws default", launch("url=ws%3A%2F%2Fh&sessionId=s"), nullptr, {"h", 80, "ws", "s"}},
    {"wss 8443", launch("url=wss%3A%2F%2Fh%3A8443&sessionId=s"), nullptr, {"h", 8443, "wss", "s"}},
    {"upper-case server scheme", launch("url=WSS%3A%2F%2Fh&sessionId=s"), nullptr, {"h", 443, "wss", "s"}},
    {"upper-case launch scheme", "VORMEL-Tessaly-Downloader://x/?url=tcp%3A%2F%2Fh&sessionId=s", nullptr,
     {"h", 874, "tcp", "s"}},
    {"launch url without authority", "vormel-tessaly-downloader:?url=tcp%3A%2F%2Fh&sessionId=s", nullptr,
     {"h", 874, "tcp", "s"}},
    {"unencoded server query cut at &", launch("url=tcp://h:5/p?a=b&c=d&sessionId=s"), nullptr,
     {"h", 5, "tcp", "s"}},
    {"credentials and path ignored", launch("url=tcp%3A%2F%2Fuser%3Apw%40h%3A12%2Fsome%2Fpath&sessionId=s"),
     nullptr, {"h", 12, "tcp", "s"}},
    {"percent-encoded host decoded", launch("url=tcp%3A%2F%2F%2568ost&sessionId=s"), nullptr,
     {"host", 874, "tcp", "s"}},
    {"ipv6 host", launch("url=tcp%3A%2F%2F%5B%3A%3A1%5D%3A9&sessionId=s"), nullptr, {"::1", 9, "tcp", "s"}},
    {"sessionId decoded verbatim", launch("url=tcp%3A%2F%2Fh&sessionId=a%26b%3D%20c%0A%09"), nullptr,
     {"h", 874, "tcp", "a&b= c\n\t"}},
    {"empty sessionId", launch("url=tcp%3A%2F%2Fh&sessionId="), nullptr, {"h", 874, "tcp", ""}},
    {"first of repeated sessionIds", launch("url=tcp%3A%2F%2Fh&sessionId=one&sessionId=two"), nullptr,
     {"h", 874, "tcp", "one"}},
    {"huge sessionId", launch("url=tcp%3A%2F%2Fh&sessionId=" + std::string(100000, 'z')), nullptr,
     {"h", 874, "tcp", std::string(100000, 'z')}},
    {"invalid utf-8 in preferences", launch("url=tcp%3A%2F%2Fh&sessionId=s&locale=\xff\xfe&speed=%C3%28"),
     nullptr, {"h", 874, "tcp", "s"}},
};

class LaunchUrl : public ::testing::TestWithParam<Case> {
protected:
    // The debug switch is process-wide and logLevel=debug can turn it on. Debug lines in the
    // capture would break the exact comparison of messages, so each case starts with them off.
    void SetUp() override { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false); }
    void TearDown() override { QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false); }
};

bool run(const Case& c, VtdlLaunchUrl& launch)
{
    if (!c.argument) {
        const char* argv[] = {"VormelTessalyDownloader", nullptr};
        return launch.load(1, argv);
    }
    // The extra argument raises argc to 3 and must not change any row's outcome; the closing null
    // is not counted.
    const char* argv[] = {"VormelTessalyDownloader", c.argument->c_str(), "ignored", nullptr};
    return launch.load(3, argv);
}

TEST_P(LaunchUrl, RefusesWithItsLineOrStartsWithDocumentedValues)
{
    const Case& c = GetParam();
    MessageCapture capture;
    VtdlLaunchUrl launch;
    const bool accepted = run(c, launch);
    if (c.refusal) {
        EXPECT_FALSE(accepted);
        // The first character decides: an empty string means no message at all is expected, which
        // differs from a list holding one empty message.
        const QStringList expected = *c.refusal ? QStringList{QString::fromLatin1(c.refusal)} : QStringList{};
        EXPECT_EQ(capture.messages(), expected);
        // Needed because a refused row has no accepted values, and comparing a std::string with
        // its null host would be undefined.
        return;
    }
    ASSERT_TRUE(accepted) << capture.messages().join('|').toStdString();
    ASSERT_TRUE(launch.preferences);
    ASSERT_TRUE(launch.server);
    EXPECT_TRUE(capture.messages().isEmpty());
    EXPECT_EQ(launch.server->host.toStdString(), c.accepted.host);
    EXPECT_EQ(launch.server->port, c.accepted.port);
    EXPECT_EQ(launch.server->transport.toStdString(), c.accepted.transport);
    EXPECT_EQ(launch.server->session_id.toStdString(), c.accepted.session_id);
    // No row sets these two, so every accepted launch must come out with the same authentication
    // method and encryption.
    EXPECT_EQ(launch.server->auth_method, "hashed_acc");
    EXPECT_EQ(launch.server->encryption, "encrypted");
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchUrl, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    // gtest allows just letters, digits and underscores in a parameter name: "tcp port 0" becomes
    // tcp_port_0. The cast matters because std::isalnum is undefined for a negative char.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(LaunchUrlLogging, DebugLevelIgnoresCaseOnly)
{
    const struct {
        const char* level;
        bool debug;
    } cases[] = {{"debug", true}, {"DEBUG", true}, {"DeBuG", true}, {"debug1", false}, {"normal", false}, {"", false}};
    for (const auto& c : cases) {
        // Cleared before each level so that debug output left on by DeBuG cannot pass for the
        // result of debug1, which comes next and must leave it off.
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
        MessageCapture capture;
        const std::string url = launch(std::string("url=tcp%3A%2F%2Fh&sessionId=s&logLevel=") + c.level);
        const char* argv[] = {"x", url.c_str()};
        VtdlLaunchUrl l;
        ASSERT_TRUE(l.load(2, argv));
        EXPECT_EQ(QLoggingCategory::defaultCategory()->isDebugEnabled(), c.debug) << c.level;
    }
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
}

TEST(LaunchUrlLogging, SessionIdNeverLogged)
{
    // Debug on, presets and a speed that log their own lines, and every
    // kind of refusal after the session id was seen.
    const std::string secret = "S3cr3t-Sess10n";
    // The first is a complete launch whose speed of 2M is not among its presets; the others fail
    // on the ftp scheme, the missing url and the port 99999. The last also has the secret as its
    // host, so quoting the bad server URL in a message would be caught too.
    const std::string queries[] = {
        "logLevel=debug&speed=2M&speedPresets=1M,5M&url=tcp%3A%2F%2Fh&sessionId=" + secret,
        "logLevel=debug&url=ftp%3A%2F%2Fh&sessionId=" + secret,
        "logLevel=debug&sessionId=" + secret,
        "logLevel=debug&url=tcp%3A%2F%2F" + secret + "%3A99999&sessionId=" + secret,
    };
    for (const std::string& query : queries) {
        // On before load() runs, so that debug lines written before the logLevel key is applied
        // are captured as well.
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
        MessageCapture capture;
        const std::string url = launch(query);
        const char* argv[] = {"x", url.c_str()};
        VtdlLaunchUrl l;
        l.load(2, argv);
        EXPECT_FALSE(capture.messages().isEmpty());  // debug lines were written
        EXPECT_FALSE(capture.any_contains(QString::fromStdString(secret))) << query;
    }
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
}

// Mutations of a good launch URL: whatever comes out is refused or has a
// host, a port and a transport of the documented form.
TEST(LaunchUrlMutations, AcceptedOnlyInDocumentedForm)
{
    const std::string good = launch("url=wss%3A%2F%2Fhost.example%3A8443&sessionId=abc&speed=2M&speedPresets=1M,5M");
    // The second part is built with an explicit length of 6 because it begins with a NUL, at which
    // the usual constructor would stop and yield an empty string. The first part mixes URL
    // delimiters with bytes that are not valid UTF-8 on their own.
    const std::string alphabet = std::string("%&=:/?#[]@!$'()*+,;. ~-_09azAZ\\\"<>^`{|}\x7f\x80\xff\xc3\xa9")
                                 + std::string("\0\x01\x1b\n\r\t", 6);
    std::uint32_t seed = 12345;
    // The fixed seed makes every run try the same inputs. Unsigned overflow wraps by definition,
    // and the shift drops the low 8 bits, which repeat with short periods in such a generator. The
    // result lies between 0 and bound - 1, so bound must not be 0.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    int accepted = 0;
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    for (int i = 0; i < 4000; ++i) {
        std::string url = good;
        const int edits = 1 + static_cast<int>(next(4));
        for (int e = 0; e < edits; ++e) {
            // Four edits remove at most 12 bytes from a much longer URL, so its size never reaches
            // 0 and the position is always inside it.
            const std::size_t at = next(static_cast<std::uint32_t>(url.size()));
            switch (next(3)) {
            case 0: url.insert(at, 1, alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]); break;
            case 1: url.erase(at, 1 + next(3)); break;
            default: url[at] = alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]; break;
            }
        }
        MessageCapture capture;
        VtdlLaunchUrl l;
        // argv strings end at the first NUL, as they do for a real process.
        const std::string argument(url.c_str());
        const char* argv[] = {"x", argument.c_str()};
        const bool ok = l.load(2, argv);
        // In the good URL abc occurs just as the session id, and the alphabet has neither b nor c,
        // so edits cannot build it anywhere else.
        EXPECT_FALSE(capture.any_contains(QStringLiteral("abc"))) << argument;
        if (!ok)
            continue;
        ++accepted;
        EXPECT_FALSE(l.server->host.isEmpty()) << argument;
        EXPECT_GT(l.server->port, 0) << argument;
        EXPECT_TRUE(QStringList({"tcp", "romt", "wss", "ws"}).contains(l.server->transport)) << argument;
        const QString& speed = l.preferences->speed_limit;
        EXPECT_TRUE(speed.isEmpty() || speed == "Unlimited" || VtfsUtility::parseDataSize(speed, true) > 0)
            << argument;
    }
    EXPECT_GT(accepted, 100);  // the mutations do reach the accepted path
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, false);
}

}  // namespace
