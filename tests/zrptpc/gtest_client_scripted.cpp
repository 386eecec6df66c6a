// Bring-up, teardown, connect, terminal events, terminal confirmations and
// the faults of a proxy that misbehaves, against the scripted peer.
#include "support_client_fixture.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientMessage.h"
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace zrptest;
using zrptpc::ZrpTerminalProxyClient;
using zrptpc::ZrpTerminalProxyClientMessage;
namespace code = zrptpc::code;
using Clock = std::chrono::steady_clock;

namespace {

// The question is addressed to the fixture's terminal. An op_id of 0 leaves it with the terminal
// itself, while any other value names an operation, as the 77 further down does.
std::unique_ptr<Message> confirm(std::uint32_t id, std::uint16_t op_id = 0)
{
    return Message::request(id, FakeProxy::kTermId, op_id);
}

// Taken from the steady clock, so a change of the system time cannot bend a measurement. The cast
// drops the fraction: 290.9 ms reads as 290, which matters for the lower bounds checked with it.
long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A connect on a thread of its own that the peer keeps working until
// finish(): the proxy's events and questions of a connect arrive while it
// runs, as they do from a real proxy.
class HeldConnect {
public:
    // Replaces the peer's reply to the working question for as long as the test runs. The reply
    // captures this object, so the object must outlive every connect that polls the peer.
    explicit HeldConnect(FakeProxy& peer) : peer_(peer)
    {
        peer.on(cmd::term::connect::ctco_is_working, [this](FakeProxy& p, const Message& m) {
            // Answers true until finish() sets the flag, so the client keeps asking and its
            // connect does not return.
            const bool working = !released_.load();
            p.respond(m, [working](Message& r) { r.set_bool("SW1", working); });
        });
    }
    // Covers a test that leaves early through a failed ASSERT. Destroying a std::thread that is
    // still joinable terminates the program, so the connect is released and joined here if
    // finish() was not called.
    ~HeldConnect()
    {
        if (thread_.joinable())
            finish();
    }
    // Both arguments are captured by reference and used on the other thread, so they must live
    // until finish() has returned.
    void start(ZrpTerminalProxyClient& client, VtfsConnectionHandler& handler)
    {
        thread_ = std::thread([this, &client, &handler] {
            // An exception that leaves a thread's function terminates the program. A connect that
            // throws is therefore recorded as not connected.
            try {
                connected_ = client.connect(&handler);
            } catch (const fs::VtfsFileSystemException&) {
                connected_ = false;  // the test looks at what ended it
            }
        });
        // Running: the handler is in place before the test's first event.
        EXPECT_NE(peer_.wait_for(cmd::term::connect::ctco_is_working, std::chrono::seconds(5), 1), nullptr);
    }
    // Lets the connect run to its end and gives its result: true only if connect returned true,
    // false if it returned false or threw. To be called once after start(), since a thread can be
    // joined only once.
    bool finish()
    {
        // The release has to come before the join. The other way round, the connect would go on
        // polling a peer that still says it is working, and the join would never return.
        released_.store(true);
        thread_.join();
        return connected_;
    }

private:
    FakeProxy& peer_;
    std::atomic<bool> released_{false};
    // Written on the connect's thread and read after the join, which orders the two, so it needs
    // no atomic. released_ does need one, because it changes while the connect is still polling.
    bool connected_ = false;
    std::thread thread_;
};

}  // namespace

// ---- bring-up and teardown ---------------------------------------------------------

TEST_F(ScriptedClient, BringUpAndCloseRunTheExchangesInOrderOnce)
{
    bring_up();
    EXPECT_EQ(client->term_id(), FakeProxy::kTermId);
    const Message* begin = peer.last(cmd::proc::begin);
    ASSERT_NE(begin, nullptr);
    std::u16string log_path;
    begin->get_nts("P1", &log_path);
    EXPECT_EQ(log_path, u"/tmp/logs/zrp.log");
    std::uint32_t level = 0;
    begin->get_uint32("P2", &level);
    EXPECT_EQ(level, 3u);
    EXPECT_FALSE(begin->is_present("P5"));
    EXPECT_FALSE(begin->is_present("P9"));
    const Message* create = peer.last(cmd::term::create);
    std::u16string tag;
    create->get_nts("TC1", &tag);
    EXPECT_EQ(tag, u"Tessaly_Downloader");
    EXPECT_TRUE(create->is_present("TC3"));
    EXPECT_FALSE(create->is_present("TC2"));

    // The second close must send nothing: the list below holds each exchange once, with the
    // terminal closed before the process is ended.
    client->close();
    client->close();
    const std::vector<std::uint32_t> expected{cmd::proc::begin, cmd::term::create, cmd::term::close, cmd::proc::end};
    EXPECT_EQ(peer.received_ids(), expected);
    const Message* close = peer.last(cmd::term::close);
    EXPECT_EQ(close->term_id(), FakeProxy::kTermId);
    client.reset();  // after close: no exchange at all
    EXPECT_EQ(peer.received_ids(), expected);
}

// Neither closing step gets an answer, so each one has to give up by itself. Two waits of about a
// second make some 2000 ms, and the 3500 leaves room for a slow machine. The end command must
// still go out although the terminal's close was never answered.
TEST_F(ScriptedClient, DestroyingWithoutCloseGivesASilentProxyAboutASecondPerStep)
{
    bring_up();
    peer.ignore(cmd::term::close);
    peer.ignore(cmd::proc::end);
    const auto start = Clock::now();
    client.reset();
    EXPECT_LT(elapsed_ms(start), 3500);
    EXPECT_EQ(peer.count(cmd::term::close), 1u);
    EXPECT_EQ(peer.count(cmd::proc::end), 1u);
}

// The proxy answers begin with result 1 instead of success. The message has two lines, the failure
// of the whole creation and then the step that caused it.
TEST_F(ScriptedClient, BeginRefusedFailsCreateWithTheStartingSequenceMessage)
{
    peer.on(cmd::proc::begin, [](FakeProxy& p, const Message& m) { p.respond(m, {}, 1); });
    // Starts as true so that the check below passes only if the call really sets it to false: a
    // refusal is not a lost connection.
    bool disconnected = true;
    const std::string message = thrown_message([&] { bring_up(); }, &disconnected);
    EXPECT_EQ(message, "Creating a terminal proxy for ZRP protocol was failed.\n"
                       "Starting sequence with the ZRP terminal proxy was failed.");
    EXPECT_FALSE(disconnected);
    EXPECT_EQ(client, nullptr);
}

// Begin succeeds here and the next step is refused, so there are already running threads to take
// down. The proxy also stays silent on the end command, which makes the cleanup wait out its
// limit.
TEST_F(ScriptedClient, FailedTerminalCreateBringsTheThreadsDown)
{
    peer.on(cmd::term::create, [](FakeProxy& p, const Message& m) { p.respond(m, {}, 3); });
    peer.ignore(cmd::proc::end);
    // Started before the threads are counted, so that the peer's own thread is part of the number
    // compared at the end.
    peer.start();
    peer_started = true;
    const int threads = thread_count();
    const auto start = Clock::now();
    const std::string message = thrown_message([&] { bring_up(); });
    EXPECT_EQ(message, "Creating a terminal proxy for ZRP protocol was failed.\n"
                       "Creating sequence with the ZRP terminal proxy was failed.");
    EXPECT_LT(elapsed_ms(start), 3500);
    // The client's three threads are gone (the peer's own thread may have ended too).
    EXPECT_LE(thread_count(), threads);
}

// The pipe is already closed when begin is sent. The test looks for the failed step inside the
// message and leaves the rest of the text open.
TEST_F(ScriptedClient, ProxyDyingBeforeBeginFailsCreate)
{
    peer.close();
    const std::string message = thrown_message([&] { bring_up(); });
    EXPECT_NE(message.find("Starting sequence with the ZRP terminal proxy was failed."), std::string::npos);
}

// ---- connect -----------------------------------------------------------------------------

TEST_F(ScriptedClient, ConnectResultsAndTheFinishedCallback)
{
    // One outcome of a connect: what the proxy reports in SR1, what connect returns, and the line
    // the finished callback leaves in the log, which is four flags and the reason in decimal.
    struct Row {
        bool reason_present;
        std::uint16_t reason;
        bool connected;
        const char* finished;
    };
    // Only a reason that is present and 0 means connected. A missing one also reads as 0 in the
    // log but sets no flag. 0xB001 is 45057 and raises the third flag; 0x9008 is 36872 and raises
    // the fourth.
    const Row rows[] = {{true, 0, true, "finished 1000 0"},
                        {false, 0, false, "finished 0000 0"},
                        {true, 0xB001, false, "finished 0010 45057"},
                        {true, 0x9008, false, "finished 0001 36872"}};
    // Each row gets its own proxy, configuration and client, so the outcome of one connect cannot
    // colour the next.
    for (const Row& row : rows) {
        FakeProxy local;
        local.on(cmd::term::connect::ctco_get_result, [row](FakeProxy& p, const Message& m) {
            p.respond(m, [&](Message& r) {
                if (row.reason_present)
                    r.set_uint16("SR1", row.reason);
            });
        });
        FakeSettings s;
        fs::VtfsZrpSessionConfiguration c;
        QString password;
        QFile key;
        c.just_connect(s, QStringLiteral("h"), QString(), password, key);
        RecordingConnectionHandler handler;
        auto stream = local.client_stream();
        local.start();
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", &c, nullptr);
        SCOPED_TRACE(row.finished);
        EXPECT_EQ(cl->connect(&handler), row.connected);
        EXPECT_EQ(cl->is_connected(), row.connected);
        // A wait of 1 ms is enough, because the callback must already have run by the time connect
        // returns.
        EXPECT_EQ(handler.log.wait_for("finished", std::chrono::milliseconds(1)), row.finished);
        if (!row.connected) {
            // Operations are refused on a client whose connect failed, even though its proxy is
            // still there.
            EXPECT_EQ(thrown_message([&] { cl->create_pwd_op(); }), "Not connected.");
        }
    }
}

// Two waits add up here: the polling while the proxy works, and then the wait for a handler that
// never says it is ready to finish. Running out of the second wait does not spoil the connect,
// which still returns true and logs success.
TEST_F(ScriptedClient, ConnectPollsWhileWorkingAndWaitsForFinishReadyAtMostHalfASecond)
{
    int answers = 0;
    peer.on(cmd::term::connect::ctco_is_working, [&answers](FakeProxy& p, const Message& m) {
        // The counter goes up before the comparison: answers 1 and 2 say working, answer 3 says
        // done. That makes three questions with two pauses between them.
        const bool working = ++answers < 3;
        p.respond(m, [&](Message& r) { r.set_bool("SW1", working); });
    });
    connection.finish_ready = false;
    bring_up();
    const auto start = Clock::now();
    EXPECT_TRUE(client->connect(&connection));
    const long ms = elapsed_ms(start);
    EXPECT_EQ(peer.count(cmd::term::connect::ctco_is_working), 3u);
    // The half second for the handler plus two polling pauses of at least 60 ms, so 620 ms in
    // total.
    EXPECT_GE(ms, 500 + 2 * 60);
    EXPECT_GE(connection.finish_ready_polls.load(), 7);
    EXPECT_EQ(connection.log.lines().back(), "finished 1000 0");
}

// The start command is answered with result 9, so connect throws before any polling.
TEST_F(ScriptedClient, ConnectFailingMidwayTearsTheClientDown)
{
    peer.on(cmd::term::connect::ctco_start, [](FakeProxy& p, const Message& m) { p.respond(m, {}, 9); });
    bring_up();
    EXPECT_EQ(thrown_message([&] { client->connect(&connection); }),
              "The result of a command sequence is not successfull.");
    // The complaint is about the null handler and not about the torn-down client, so the argument
    // is checked first.
    EXPECT_EQ(thrown_message([&] { client->connect(nullptr); }), "connection handler missing");
    EXPECT_FALSE(client->is_connected());
}

// The working question is never answered; the pipe closes 100 ms after it arrives. The waiting
// connect has to notice the end of the pipe at once and not sit out a time-out, hence the limit of
// one second.
TEST_F(ScriptedClient, ProxyDyingDuringConnectEndsTheWaitDisconnected)
{
    peer.on(cmd::term::connect::ctco_is_working, [](FakeProxy& p, const Message&) {
        p.close_later(std::chrono::milliseconds(100));
    });
    bring_up();
    bool disconnected = false;
    const auto start = Clock::now();
    EXPECT_EQ(thrown_message([&] { client->connect(&connection); }, &disconnected),
              "IPC receiver is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
    EXPECT_LT(elapsed_ms(start), 1000);
}

namespace {

// One transport: set changes the settings before the configuration is built from them, and check
// looks at the start command the proxy then received.
struct StartRow {
    const char* name;
    std::function<void(FakeSettings&)> set;
    std::function<void(const Message&)> check;
};

// The value starts at 0 and the helper does not tell whether the parameter was there, so a test
// that must tell 0 from missing has to ask is_present as well.
std::uint32_t u32(const Message& m, const char* name)
{
    std::uint32_t v = 0;
    m.get_uint32(name, &v);
    return v;
}

std::uint64_t u64(const Message& m, const char* name)
{
    std::uint64_t v = 0;
    m.get_uint64(name, &v);
    return v;
}

// A false result alone does not prove that the parameter was sent. The check of S40 below
// therefore asks for its presence too.
bool flag(const Message& m, const char* name)
{
    bool v = false;
    m.get_bool(name, &v);
    return v;
}

std::u16string text(const Message& m, const char* name)
{
    std::u16string v;
    m.get_nts(name, &v);
    return v;
}

}  // namespace

// Each row connects with other settings and checks the parameters of the one start command. S17
// tells the transports apart with 1, 2 and 3, and the parameters that belong to another transport
// must be absent, not merely zero.
TEST_F(ScriptedClient, ConnectStartArgumentsForEachTransport)
{
    const StartRow rows[] = {
        {"tcp", [](FakeSettings& s) { s.speed_limit_v = QStringLiteral("1M"); },
         [](const Message& m) {
             EXPECT_EQ(u32(m, "S17"), 1u);
             // The loop names the parameter in its failure text, since all the absent ones share
             // one check.
             for (const char* absent : {"S29", "S30", "S31", "S33", "S35", "S38", "S18", "S21", "S22", "S23", "S27",
                                        "S9", "S11", "S15", "S34", "S43"})
                 EXPECT_FALSE(m.is_present(absent)) << absent;
             EXPECT_EQ(u32(m, "S49"), 7u);
             EXPECT_EQ(text(m, "S1"), u"files.example.com");
             std::uint16_t port = 0;
             m.get_uint16("S2", &port);
             EXPECT_EQ(port, 2222);
             std::vector<std::uint16_t> seq;
             m.get_uint16s("S3", &seq);
             EXPECT_EQ(seq, (std::vector<std::uint16_t>{1}));
             m.get_uint16s("S4", &seq);
             EXPECT_EQ(seq, (std::vector<std::uint16_t>{9, 10, 11, 12, 8, 7, 1, 2, 3, 4, 5, 6}));
             m.get_uint16s("S5", &seq);
             EXPECT_EQ(seq, (std::vector<std::uint16_t>{19, 13, 1, 2}));
             EXPECT_FALSE(m.is_present("S5"));
             EXPECT_EQ(u32(m, "S6"), 180u);
             EXPECT_EQ(u32(m, "S10"), 2u);
             EXPECT_TRUE(flag(m, "S7") && flag(m, "S8") && flag(m, "S12") && flag(m, "S13") && flag(m, "S16"));
             EXPECT_FALSE(flag(m, "S14"));
             EXPECT_TRUE(m.is_present("S24"));
             EXPECT_EQ(text(m, "S26"), u"session-1");
             EXPECT_TRUE(flag(m, "S28"));
             // Has to be sent and be false; leaving it out would not do.
             EXPECT_TRUE(m.is_present("S40") && !flag(m, "S40") && !flag(m, "S42"));
             std::vector<std::u16string> env;
             m.get_strings("S44", &env);
             // An ASSERT, because front() and back() on an empty vector are undefined. It leaves
             // only this check function, so the remaining rows still run.
             ASSERT_EQ(env.size(), 10u);
             EXPECT_EQ(env.front(), u"unset neg LANG");
             EXPECT_EQ(env.back(), u"unset neg HUMAN_BLOCKS");
             EXPECT_FALSE(flag(m, "S45"));
             // The limit of 1M is 1048576 bytes per second, and the command carries bits: 8 times
             // that is 8388608, the same in S47 and S48.
             EXPECT_EQ(u64(m, "S47"), 8u * 1048576u);
             EXPECT_EQ(u64(m, "S48"), 8u * 1048576u);
         }},
        {"romt",
         [](FakeSettings& s) {
             s.is_romt_v = true;
             s.is_romt_aggressive_v = true;
             s.is_option_off_v = true;
         },
         [](const Message& m) {
             EXPECT_EQ(u32(m, "S17"), 2u);
             std::uint16_t port = 0;
             m.get_uint16("S29", &port);
             EXPECT_EQ(port, 2222);
             EXPECT_EQ(text(m, "S30"), u"AGGRESSIVE");
             // 104857600 is 100 times 1048576.
             EXPECT_EQ(u64(m, "S31"), 104857600u);
             EXPECT_EQ(u64(m, "S32"), 104857600u);
             EXPECT_EQ(u32(m, "S33"), 0xFFFFFFFFu);
             EXPECT_FALSE(m.is_present("S35"));
             // This row sets no speed limit, and no limit travels as all bits set, not as 0.
             EXPECT_EQ(u64(m, "S47"), 0xFFFFFFFFFFFFFFFFull);
             EXPECT_EQ(u32(m, "S49"), 1u);
         }},
        {"ws",
         [](FakeSettings& s) {
             s.is_websocket_v = true;
             s.is_ws_v = true;
             s.web_proxy_host_v = QStringLiteral("proxy");
             s.web_proxy_port_v = 3128;
             s.is_pubkey_auth_v = true;
             s.extra_texts_enabled_v = true;
             s.extra_text_1_v = QStringLiteral("a");
             s.extra_text_2_v = QStringLiteral("b");
             s.extra_text_3_v = QStringLiteral("c d");
         },
         [](const Message& m) {
             EXPECT_EQ(u32(m, "S17"), 3u);
             EXPECT_FALSE(m.is_present("S29"));
             EXPECT_TRUE(flag(m, "S35"));
             EXPECT_FALSE(flag(m, "S36"));
             EXPECT_TRUE(flag(m, "S37"));
             // Host and port of the web proxy are joined into one string with a colon.
             EXPECT_EQ(text(m, "S38"), u"proxy:3128");
             EXPECT_FALSE(m.is_present("S39"));
             // The reverse of the tcp row, where S12 is on and S14 is off.
             EXPECT_TRUE(flag(m, "S14"));
             EXPECT_FALSE(flag(m, "S12"));
             EXPECT_EQ(text(m, "S22"), u"NONE");
             EXPECT_EQ(text(m, "S23"), u"NONE");
             EXPECT_FALSE(m.is_present("S26"));
             EXPECT_TRUE(flag(m, "S27"));
             EXPECT_FALSE(flag(m, "S28"));
             EXPECT_TRUE(flag(m, "S45"));
             std::vector<std::u16string> extra;
             m.get_strings("S46", &extra);
             // The three texts become a single string with one space between them. The space
             // inside the third is written as %20, so it cannot be taken for a separator: a, b and
             // "c d" give "a b c%20d".
             EXPECT_EQ(extra, (std::vector<std::u16string>{u"a b c%20d"}));
         }},
    };
    for (const StartRow& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProxy local;
        FakeSettings s;
        row.set(s);
        fs::VtfsZrpSessionConfiguration c;
        QString password;
        QFile key;
        c.just_connect(s, QStringLiteral("files.example.com"), QString(), password, key);
        RecordingConnectionHandler handler;
        auto stream = local.client_stream();
        local.start();
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", &c, nullptr);
        // An ASSERT, since the row's check is only worth running on the start command of a connect
        // that went through.
        ASSERT_TRUE(cl->connect(&handler));
        const Message* start = local.last(cmd::term::connect::ctco_start);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->term_id(), FakeProxy::kTermId);
        row.check(*start);
    }
}

// The configuration holds bytes per second and the command holds bits, so the value is multiplied
// by 8. Zero stands for no limit and becomes all bits set.
TEST_F(ScriptedClient, SpeedLimitTravelsInBitsPerSecond)
{
    EXPECT_EQ(ZrpTerminalProxyClient::speed_limit_bits(0), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ZrpTerminalProxyClient::speed_limit_bits(1), 8u);
    EXPECT_EQ(ZrpTerminalProxyClient::speed_limit_bits(1048576), 8388608u);
    // The last value that is still multiplied. One more byte, 0x0FFFFFFFFFFFFFFF, is already sent
    // as no limit, although its product 0x7FFFFFFFFFFFFFF8 would fit into 64 bits.
    EXPECT_EQ(ZrpTerminalProxyClient::speed_limit_bits(0x0FFFFFFFFFFFFFFEull), 0x7FFFFFFFFFFFFFF0ull);
    EXPECT_EQ(ZrpTerminalProxyClient::speed_limit_bits(0x0FFFFFFFFFFFFFFFull), 0xFFFFFFFFFFFFFFFFull);
    bring_up_connected();
    // One call has two effects: the number and its text go into the configuration, and the proxy
    // is told the same limit in bits.
    client->set_speed_limit(1048576, u"1M");
    EXPECT_EQ(conf.speed_limit_value(), 1048576);
    EXPECT_EQ(conf.speed_limit_text(), u"1M");
    const Message* bw = peer.last(cmd::term::modify::ctmd_bwlimit);
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(u64(*bw, "BW2"), 8388608u);
}

// ---- terminal events ---------------------------------------------------------------------

TEST_F(ScriptedClient, TerminalEventDeliveries)
{
    // The connect is held open because the connection handler receives events only while its
    // connect runs.
    HeldConnect connecting(peer);
    bring_up();
    connecting.start(*client, connection);
    const std::uint16_t t = FakeProxy::kTermId;
    // An event is a naming value followed by its data. The row lists that data by type, and
    // session tells which of the two handlers must log it.
    struct Row {
        std::uint32_t naming;
        std::vector<std::uint64_t> u64s;
        std::uint32_t u32 = 0;
        // A flag of its own is needed because 0 is a real value: the last row sends a uint16 of 0,
        // which means that authentication succeeded.
        bool with_u32 = false;
        std::uint16_t u16 = 0;
        bool with_u16 = false;
        std::vector<std::u16string> strings;
        const char* expected;
        bool session = false;
    };
    const Row rows[] = {
        {0x03800000, {}, 0, false, 0, false, {u"host.a"}, "resolving host.a"},
        {0x03400000, {}, 0, false, 0, false, {u"host.b"}, "connecting host.b"},
        {0x03040000, {}, 7, true, 0, false, {u"host.c", u"TLS_AES", u"desc"}, "conn_neg host.c 7 TLS_AES desc"},
        {0x03080000, {}, 0, false, 3, true, {u"aes128-ctr", u"SHA256:xyz", u"ssh-ed25519"},
         "sess_neg 3 aes128-ctr SHA256:xyz ssh-ed25519"},
        {0x06800000, {10, 20}, 0, false, 0, false, {u"2026-01-01"}, "tcp 2026-01-01 10 20", true},
        {0x06400000, {1, 2}, 0, false, 0, false, {u"d"}, "romt d 1 2", true},
        {0x06200000, {3, 4}, 0, false, 0, false, {u"d"}, "ws d 3 4", true},
        {0x06080000, {5, 6}, 0, false, 0, false, {u"d"}, "mixed d 5 6", true},
        {0x06050000, {}, 0, false, 0, false, {u"/op.stat"}, "op_stat_path /op.stat", true},
        {0x06010000, {}, 0, false, 0, false, {u"/stat"}, "stat_path /stat", true},
        {0x13400000, {}, 0, false, 0, true, {u"alice"}, "auth_neg 1 alice 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        // The naming value goes first, because it decides how the receiver reads what follows. The
        // numbers come next and the strings last.
        peer.send_u32(t, 0, row.naming);
        if (row.with_u32)
            peer.send_u32(t, 0, row.u32);
        if (row.with_u16)
            peer.send_u16(t, 0, row.u16);
        for (std::uint64_t v : row.u64s)
            peer.send_u64(t, 0, v);
        for (const std::u16string& s : row.strings)
            peer.send_text(t, 0, s);
        CallLog& log = row.session ? session.log : connection.log;
        EXPECT_EQ(log.wait_for(row.expected), row.expected);
    }
    // Authenticating comes at once; an unknown naming value is dropped and
    // the next event still arrives; a stat whose string comes first has 0s.
    peer.send_u32(t, 0, 0x13800000);
    EXPECT_EQ(connection.log.wait_for("authenticating"), "authenticating");
    // The text after an unknown naming value belongs to no event and is dropped with it.
    peer.send_u32(t, 0, 0x07010000);
    peer.send_text(t, 0, u"ignored");
    // The string completes the event, so it is delivered with both counters at 0. The 99 that
    // follows comes too late to count, and it must not disturb the next event.
    peer.send_u32(t, 0, 0x06800000);
    peer.send_text(t, 0, u"early");
    peer.send_u64(t, 0, 99);
    EXPECT_EQ(session.log.wait_for("tcp early"), "tcp early 0 0");
    peer.send_u32(t, 0, 0x13400000);
    // A reason other than 0 turns the first field of the log line to 0, and 0x9008 is printed as
    // 36872.
    peer.send_u16(t, 0, 0x9008);
    peer.send_text(t, 0, u"bob");
    EXPECT_EQ(connection.log.wait_for("auth_neg 0"), "auth_neg 0 bob 36872");
    // The first negotiated cipher name is kept; the host key is stored.
    EXPECT_EQ(client->get_cipher_name(), u"TLS_AES");
    EXPECT_EQ(client->get_server_key_fingerprint(), u"SHA256:xyz");
    EXPECT_EQ(client->get_server_key_algorithm(), u"ssh-ed25519");
    EXPECT_TRUE(connecting.finish());
    EXPECT_TRUE(client->handler()->check_errors(true));
}

// The connection handler is the connect's: once connect has returned, the
// caller may delete it, and a late event of the proxy must not reach it.
TEST_F(ScriptedClient, EventsAfterTheConnectReachNoHandler)
{
    bring_up_connected();
    const std::uint16_t t = FakeProxy::kTermId;
    peer.send_u32(t, 0, 0x03800000);
    peer.send_text(t, 0, u"late.host");
    peer.send_u32(t, 0, 0x13800000);
    // A session event after them: once it is in, the receiver has handled both.
    peer.send_u32(t, 0, 0x06010000);
    peer.send_text(t, 0, u"/stat");
    EXPECT_EQ(session.log.wait_for("stat_path"), "stat_path /stat");
    // The log may still hold lines of the connect itself, so it is searched for the two late
    // events and not expected to be empty.
    for (const std::string& line : connection.log.lines()) {
        EXPECT_EQ(line.find("resolving"), std::string::npos) << line;
        EXPECT_EQ(line.find("authenticating"), std::string::npos) << line;
    }
    EXPECT_TRUE(client->handler()->check_errors(true));
}

// ---- terminal confirmations -----------------------------------------------------------------

TEST_F(ScriptedClient, KnownHostUserAndPassphraseConfirmations)
{
    // The proxy asks its questions in the middle of a connect, so the connect is held until all
    // three are answered.
    HeldConnect connecting(peer);
    bring_up();
    connecting.start(*client, connection);
    auto known = confirm(cmd::term::confirm::ctcf_known_host);
    known->set_nts("KH2", u"ssh-ed25519");
    known->set_nts("KH3", u"SHA256:abc");
    known->set_bool("KH4", true);
    known->set_bool("KH5", false);
    peer.send_request(std::move(known));
    const Message* answer = peer.wait_for(cmd::term::confirm::ctcf_known_host, std::chrono::seconds(5), 1);
    ASSERT_NE(answer, nullptr);
    // Question and answer carry the same command id; only the kind tells them apart.
    EXPECT_EQ(answer->kind(), cmd::Kind::response);
    EXPECT_EQ(answer->term_id(), FakeProxy::kTermId);
    EXPECT_TRUE(flag(*answer, "KHR1"));
    // KH1 was left out of the question, so its length is logged as 0. The 10 is KH4 true followed
    // by KH5 false.
    EXPECT_EQ(connection.log.wait_for("known_host"), "known_host [] ssh-ed25519 SHA256:abc 10 len=0");

    auto phrase = confirm(cmd::term::confirm::ctcf_passphrase);
    phrase->set_nts("PP1", u"h");
    phrase->set_nts("PP2", u"u");
    phrase->set_nts("PP3", u"Pass:");
    peer.send_request(std::move(phrase));
    answer = peer.wait_for(cmd::term::confirm::ctcf_passphrase, std::chrono::seconds(5), 1);
    ASSERT_NE(answer, nullptr);
    // An empty passphrase still has to be sent as a parameter. The text alone would not show this,
    // since the helper starts from an empty string.
    EXPECT_TRUE(answer->is_present("PPR1"));
    EXPECT_EQ(text(*answer, "PPR1"), u"");
    EXPECT_EQ(connection.log.wait_for("passphrase"), "passphrase h u Pass:");

    auto user = confirm(cmd::term::confirm::ctcf_user);
    user->set_nts("U1", u"h");
    peer.send_request(std::move(user));
    answer = peer.wait_for(cmd::term::confirm::ctcf_user, std::chrono::seconds(5), 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(text(*answer, "UR1"), u"user");
    EXPECT_TRUE(connecting.finish());
}

// Checks both sides of the limit: 2047 units reach the handler, and 2048 are treated as a broken
// proxy, which ends the receiver and with it the connect.
TEST_F(ScriptedClient, ConfirmationStringsUpTo2047UnitsPassAndLongerOnesEndTheReceiver)
{
    HeldConnect connecting(peer);
    bring_up();
    connecting.start(*client, connection);
    auto fits = confirm(cmd::term::confirm::ctcf_known_host);
    fits->set_nts("KH1", std::u16string(2047, u'h'));
    peer.send_request(std::move(fits));
    EXPECT_NE(connection.log.wait_for("known_host").find("len=2047"), std::string::npos);
    auto too_long = confirm(cmd::term::confirm::ctcf_known_host);
    too_long->set_nts("KH1", std::u16string(2048, u'h'));
    peer.send_request(std::move(too_long));
    bool disconnected = false;
    std::string message;
    // The receiver ends on a thread of its own, so the error is polled, 100 times with 10 ms
    // between, or about a second. An empty message means that nothing was thrown yet.
    for (int i = 0; i < 100 && message.empty(); ++i) {
        message = thrown_message([&] { client->handler()->check_errors(false); }, &disconnected);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(message, "IPC receiver is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
    // The held connect fails with the receiver, although the peer would have gone on saying that
    // it is working.
    EXPECT_FALSE(connecting.finish());
}

// ---- what a correct proxy never does --------------------------------------------------------------

namespace {

// Polls for up to about a second, 200 times 5 ms, until the handler reports an error. If none
// comes, the message stays empty and the comparison fails. A caller that expects another thread to
// end passes that thread's text.
void expect_receiver_ends(ZrpTerminalProxyClient& client, const char* expected = "IPC receiver is finished unexpectedly.")
{
    std::string message;
    for (int i = 0; i < 200 && message.empty(); ++i) {
        message = thrown_message([&] { client.handler()->check_errors(false); });
        if (message.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(message, expected);
}

}  // namespace

// The answer has the right command but not the number of the request, so it must not be taken for
// the answer. The failure concerns this one command, and the client stays usable.
TEST_F(ScriptedClient, ResponseWithWrongSequenceNumberFailsTheFetch)
{
    bring_up_connected();
    peer.on(cmd::term::modify::ctmd_bwlimit, [](FakeProxy& p, const Message& m) {
        auto answer = Message::response_to(m);
        // The cast keeps the number within 16 bits, so 65535 is followed by 0.
        answer->set_sequence(static_cast<std::uint16_t>(m.sequence() + 1));
        p.send(*answer);
    });
    EXPECT_EQ(thrown_message([&] { client->notify_speed_limit(10); }),
              "Fetching the next command response was failed.");
    // Both records were discarded: the next command goes through.
    peer.on(cmd::term::modify::ctmd_bwlimit, [](FakeProxy& p, const Message& m) { p.respond(m); });
    EXPECT_EQ(thrown_message([&] { client->notify_speed_limit(10); }), "");
}

// There is room for one answer. The request is pushed by hand and its answer deliberately not
// fetched, so the first stays parked when the second arrives.
TEST_F(ScriptedClient, SecondResponseWhileOneIsParkedEndsTheReceiver)
{
    bring_up_connected();
    peer.on(cmd::term::modify::ctmd_bwlimit, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        p.respond(m);
    });
    auto request = ZrpTerminalProxyClientMessage::create_request(cmd::term::modify::ctmd_bwlimit);
    request->set_term_id(client->term_id());
    std::uint16_t seq = 0;
    client->handler()->next_sequence_number(seq);
    request->set_sequence_number(seq);
    // With true, failures come back as a code and not as an exception, and -1 means no time-out.
    ASSERT_EQ(client->handler()->push_cmd_req(request, true, -1), code::success);
    expect_receiver_ends(*client);
}

// Each row sends one thing that has no place in the protocol in that direction or at that point.
// None is skipped: the receiver stops.
TEST_F(ScriptedClient, UnknownCommandsAndDataTypesEndTheReceiver)
{
    struct Row {
        const char* name;
        std::function<void(FakeProxy&)> send;
    };
    const Row rows[] = {
        {"request the proxy never sends", [](FakeProxy& p) { p.send_request(Message::request(cmd::term::create, 5)); }},
        {"bool data message", [](FakeProxy& p) { p.send_bool(5, 0, true); }},
        {"bool after a terminal uint16", [](FakeProxy& p) { p.send_u16(5, 0, 1); p.send_bool(5, 0, true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProxy local;
        auto stream = local.client_stream();
        local.start();
        // These rows never connect, so neither a configuration nor a session handler is needed.
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", nullptr, nullptr);
        row.send(local);
        expect_receiver_ends(*cl);
    }
}

// No operation 77 was ever created. The receiver accepts the question and the dispatcher fails on
// it, hence the other message, and later commands report the same end.
TEST_F(ScriptedClient, ConfirmationForAnUnregisteredOperationEndsTheDispatcher)
{
    bring_up_connected();
    auto question = confirm(cmd::operation::confirm::cocf_transfer_initiator_ff, 77);
    question->set_nts("CIF4", u"a.txt");
    peer.send_request(std::move(question));
    expect_receiver_ends(*client, "Event dispatcher is finished unexpectedly.");
    bool disconnected = false;
    EXPECT_EQ(thrown_message([&] { client->create_pwd_op(); }, &disconnected),
              "Event dispatcher is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
}

// Unlike a question, stray data needs no answer, so it is dropped and the client carries on.
TEST_F(ScriptedClient, DataForAnUnregisteredOperationIsIgnored)
{
    bring_up_connected();
    peer.send_u32(5, 99, 0x04080000);
    peer.send_text(5, 99, u"x");
    // Used as a barrier: the answer to this command comes behind the two messages in the pipe, so
    // the receiver has dealt with them when the call returns.
    client->notify_speed_limit(0);
    EXPECT_TRUE(client->handler()->check_errors(true));
}

// ---- the handler's slot ---------------------------------------------------------------------------

TEST_F(ScriptedClient, BusySlotAndFetchTimeOutLeaveTheRequestPending)
{
    // The handler holds one command at a time. The test walks its slot through all states: taken,
    // busy, still taken after a time-out, answered, and empty again.
    bring_up_connected();
    peer.ignore(cmd::term::modify::ctmd_bwlimit);
    auto* handler = client->handler();
    auto make = [&] {
        auto request = ZrpTerminalProxyClientMessage::create_request(cmd::term::modify::ctmd_bwlimit);
        std::uint16_t seq = 0;
        handler->next_sequence_number(seq);
        request->set_sequence_number(seq);
        request->set_term_id(client->term_id());
        return request;
    };
    auto first = make();
    ASSERT_EQ(handler->push_cmd_req(first, true, 0), code::success);
    auto second = make();
    EXPECT_EQ(handler->push_cmd_req(second, true, 0), code::busy);
    // A refused push leaves the request with the caller, who can push it again.
    EXPECT_NE(second, nullptr);
    std::unique_ptr<ZrpTerminalProxyClientMessage> response;
    const auto start = Clock::now();
    // Running out of time gives busy and does not withdraw the request, so a late answer can still
    // be fetched.
    EXPECT_EQ(handler->push_cmd_resp(response, true, 300), code::busy);
    // Ten milliseconds below the 300 asked for, to allow for timer and rounding differences.
    EXPECT_GE(elapsed_ms(start), 290);
    EXPECT_EQ(handler->push_cmd_req(second, true, 0), code::busy);  // still pending
    // The ignored request was still recorded by the peer, so it can be answered by hand now.
    const Message* request = peer.wait_for(cmd::term::modify::ctmd_bwlimit);
    ASSERT_NE(request, nullptr);
    peer.respond(*request);
    EXPECT_EQ(handler->push_cmd_resp(response, true, -1), code::success);
    EXPECT_EQ(response->sequence_number(), request->sequence());
    // With no request pending the result is a code of its own, which differs from busy.
    EXPECT_EQ(handler->push_cmd_resp(response, true, 0), code::nothing_to_act_on);
}

// ---- a proxy that answers and closes its end at once ------------------------------------

namespace {

// The race of an answer with the end of the pipe behind it was lost about one
// time in four; this many rounds leave it no chance to hide.
constexpr int kCloseRaceRounds = 100;

// Leaves the end of the pipe directly behind the answer, so the client may read both before it
// comes to fetch the answer.
void answer_and_close(FakeProxy& p, const Message& m)
{
    p.respond(m);
    p.close();
}

// Waits up to about 5 seconds for the receiver to stop and returns its state after that, so false
// means it is still running.
bool wait_receiver_ended(ZrpTerminalProxyClient& client)
{
    for (int i = 0; i < 5000 && client.handler()->receiver_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !client.handler()->receiver_running();
}

}  // namespace

// An answer that arrived must win over the end of the pipe that followed it, whether the caller
// waits, polls or wants exceptions. The end is reported only when nothing is left to fetch.
TEST_F(ScriptedClient, AnswerParkedBeforeTheProxyClosedIsFetchedInEveryWaitMode)
{
    struct Row {
        const char* name;
        bool non_throwing;
        std::int32_t timeout_ms;
    };
    const Row rows[] = {
        {"throwing, no time-out", false, -1},
        {"non-throwing, no time-out", true, -1},
        {"do not wait", true, 0},
        {"time-out", false, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProxy local;
        local.on(cmd::term::modify::ctmd_bwlimit, answer_and_close);
        auto stream = local.client_stream();
        local.start();
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", nullptr, nullptr);
        auto* handler = cl->handler();
        auto request = ZrpTerminalProxyClientMessage::create_request(cmd::term::modify::ctmd_bwlimit);
        request->set_term_id(cl->term_id());
        std::uint16_t seq = 0;
        handler->next_sequence_number(seq);
        request->set_sequence_number(seq);
        ASSERT_EQ(handler->push_cmd_req(request, true, -1), code::success);
        // The answer is parked and the receiver has read the end behind it.
        ASSERT_TRUE(wait_receiver_ended(*cl));
        std::unique_ptr<ZrpTerminalProxyClientMessage> response;
        // Starts as failure, so a fetch that throws cannot pass for a success.
        std::uint16_t result = code::failure;
        EXPECT_EQ(thrown_message([&] { result = handler->push_cmd_resp(response, row.non_throwing, row.timeout_ms); }),
                  "");
        EXPECT_EQ(result, code::success);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->sequence_number(), seq);
        EXPECT_EQ(response->command_id(), cmd::term::modify::ctmd_bwlimit);
        // Only now is the end reported.
        EXPECT_EQ(handler->push_cmd_resp(response, true, 0), code::failure);
        bool disconnected = false;
        EXPECT_EQ(thrown_message([&] { handler->check_errors(false); }, &disconnected),
                  "IPC receiver is finished unexpectedly.");
        EXPECT_TRUE(disconnected);
    }
}

// Here the fetch runs against the closing pipe without any waiting in between, so the order
// differs from round to round. That is why it is repeated.
TEST_F(ScriptedClient, CommandAnsweredJustBeforeACloseSucceeds)
{
    for (int round = 0; round < kCloseRaceRounds; ++round) {
        SCOPED_TRACE(round);
        FakeProxy local;
        local.on(cmd::term::modify::ctmd_bwlimit, answer_and_close);
        auto stream = local.client_stream();
        local.start();
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", nullptr, nullptr);
        ASSERT_EQ(thrown_message([&] { cl->notify_speed_limit(10); }), "");
        // The next command finds the proxy gone.
        ASSERT_TRUE(wait_receiver_ended(*cl));
        bool disconnected = false;
        EXPECT_EQ(thrown_message([&] { cl->notify_speed_limit(10); }, &disconnected),
                  "IPC receiver is finished unexpectedly.");
        EXPECT_TRUE(disconnected);
    }
}

// The proxy leaves as soon as it has answered the end command. Closing must count this as a
// finished exchange; the log is what shows it, since close() itself reports nothing here.
TEST_F(ScriptedClient, EndExchangeAnsweredThenClosedAtOnceEndsCleanly)
{
    // Created before the loop, so the counts at the end cover all 100 rounds.
    CapturedLog log;
    for (int round = 0; round < kCloseRaceRounds; ++round) {
        SCOPED_TRACE(round);
        FakeProxy local;
        local.on(cmd::proc::end, answer_and_close);
        auto stream = local.client_stream();
        local.start();
        auto cl = ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", nullptr, nullptr);
        cl->close();
        ASSERT_EQ(local.count(cmd::proc::end), 1u);
    }
    EXPECT_EQ(log.count("vtfs::zrptpc::term::end_term skipped [recv_cmdresp_failed]."), 0u);
    EXPECT_EQ(log.count("vtfs::zrptpc::term::end_term done."), static_cast<std::size_t>(kCloseRaceRounds));
}

// With no event waiting, the dispatcher has to be woken by the close. The 500 ms cover both
// closing exchanges as well.
TEST_F(ScriptedClient, IdleDispatcherEndsPromptlyOnClose)
{
    bring_up_connected();
    const auto start = Clock::now();
    client->close();
    EXPECT_LT(elapsed_ms(start), 500);
    EXPECT_FALSE(client->is_connected());
}

// Shutting down stops new work but must not lose what was already accepted, so the message pushed
// just before it still has to reach the proxy.
TEST_F(ScriptedClient, QueuedMessagesAreWrittenBeforeTheSenderEnds)
{
    bring_up_connected();
    peer.ignore(cmd::term::confirm::ctcf_user);
    auto answer = ZrpTerminalProxyClientMessage::create_response(cmd::term::confirm::ctcf_user);
    answer->set_term_id(client->term_id());
    answer->set_text("UR1", u"late");
    auto* handler = client->handler();
    ASSERT_EQ(handler->push_response(answer), code::success);
    // Called directly after the push, when the message may still be in the queue.
    handler->shutdown();
    EXPECT_TRUE(handler->wait_sender_finished(std::chrono::seconds(2)));
    const Message* seen = peer.wait_for(cmd::term::confirm::ctcf_user);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(text(*seen, "UR1"), u"late");
    client->close();
}
