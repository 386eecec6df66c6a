// Operation lifecycle, raw listing and working directory against the
// scripted peer.
#include "support_client_fixture.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientListRaw.h"
#include "zrptpc/ZrpTerminalProxyClientPrintWorkingDirectory.h"

#include <chrono>
#include <thread>

using namespace zrptest;
using zrptpc::ZrpTerminalProxyClientListRaw;
using zrptpc::ZrpTerminalProxyClientPrintWorkingDirectory;
using Clock = std::chrono::steady_clock;

namespace {

long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

TEST_F(ScriptedClient, OperationLifecycleCommandsCarryTermAndOpIds)
{
    bring_up_connected();
    ZrpTerminalProxyClientPrintWorkingDirectory* op = nullptr;
    // The answer has two parts: the response lets start go on, and the text sent after it under
    // the same ids becomes the result path. start waits for both, so result_path can be read
    // straight afterwards.
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        p.send_text(m.term_id(), m.op_id(), u"/session");
    });
    op = client->create_pwd_op();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->op_id(), peer.last_op_id());
    EXPECT_EQ(op->kind(), 5);
    const Message* create = peer.last(cmd::operation::create::pwd);
    // Both start at the opposite of the expected value, so if get_bool leaves one untouched its
    // check fails.
    bool pw1 = false, pw2 = true;
    create->get_bool("PW1", &pw1);
    create->get_bool("PW2", &pw2);
    EXPECT_TRUE(pw1);
    EXPECT_FALSE(pw2);
    EXPECT_TRUE(create->is_present("O15"));
    EXPECT_FALSE(create->is_present("O16"));

    EXPECT_TRUE(op->start());
    EXPECT_EQ(op->result_path(), u"/session");
    // The first working query asks; a second one within 16 ms is served from the cache.
    EXPECT_FALSE(op->is_working());
    EXPECT_FALSE(op->is_working());
    EXPECT_EQ(peer.count(cmd::operation::is_working), 1u);
    std::uint8_t exit_code = 9;
    std::uint16_t reason = 9;
    op->query_result(exit_code, reason);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(reason, 0);
    const Message* result = peer.last(cmd::operation::get_result);
    EXPECT_EQ(result->term_id(), FakeProxy::kTermId);
    EXPECT_EQ(result->op_id(), op->op_id());
    // The test makes no shutdown call itself; releasing a started operation sends the shutdown
    // message along with the release message.
    op->release(false);
    EXPECT_EQ(peer.count(cmd::operation::shutdown), 1u);
    EXPECT_EQ(peer.count(cmd::operation::release), 1u);
}

TEST_F(ScriptedClient, RefusedStartSendsNoShutdownAndMissingExitCodeThrows)
{
    bring_up_connected();
    // Result 1 makes start return false and not throw, unlike a create with a non-zero result,
    // which throws.
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) { p.respond(m, {}, 1); });
    // The response carries OR2 but no exit code, which query_result reports by throwing rather
    // than by leaving exit_code at 0.
    peer.on(cmd::operation::get_result, [](FakeProxy& p, const Message& m) {
        p.respond(m, [](Message& r) { r.set_uint16("OR2", 0xA001); });
    });
    auto* op = client->create_listraw_op(u"", u"", true);
    EXPECT_FALSE(op->start());
    std::uint8_t exit_code = 0;
    std::uint16_t reason = 0;
    EXPECT_EQ(thrown_message([&] { op->query_result(exit_code, reason); }), "Exit code is null.");
    // The operation was created but did not start, so there is nothing to shut down, yet the proxy
    // must still be told to release it.
    op->release(false);
    EXPECT_EQ(peer.count(cmd::operation::shutdown), 0u);
    EXPECT_EQ(peer.count(cmd::operation::release), 1u);
}

TEST_F(ScriptedClient, FailedCreationLeavesNothingRegistered)
{
    bring_up_connected();
    peer.on(cmd::operation::create::listraw, [](FakeProxy& p, const Message& m) { p.respond(m, {}, 5); });
    EXPECT_EQ(thrown_message([&] { client->create_listraw_op(u"/x", u"", false); }),
              "The result of a command sequence is not successfull.");
    // A data message for the op id the failed create would have had is ignored.
    peer.send_u32(FakeProxy::kTermId, peer.last_op_id(), 0x01010000);
    client->notify_speed_limit(0);
    EXPECT_TRUE(client->handler()->check_errors(true));
}

TEST_F(ScriptedClient, RawListingLinesEndAndExitStatus)
{
    bring_up_connected();
    // A text belongs to the item value sent before it, so the order of these sends matters.
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        const auto t = m.term_id(), o = m.op_id();
        p.send_u32(t, o, 0x01800000);  // an item that completes at once and is skipped
        p.send_u32(t, o, 0x01010000);
        p.send_text(t, o, u"total 8\n");
        p.send_u32(t, o, 0x01400000);  // an item with two texts, skipped
        p.send_u32(t, o, 42);
        p.send_u16(t, o, 1);
        p.send_text(t, o, u"first");
        p.send_text(t, o, u"second");
        p.send_u32(t, o, 0x01010000);
        // One line break is taken off the end and no more: "two\n\n" comes out as "two\n", and
        // "total 8\n" above as "total 8".
        p.send_text(t, o, u"two\n\n");
        p.send_u32(t, o, 0x01200000);
        p.send_u32(t, o, 0x01100002);  // end with status 2
    });
    auto* op = client->create_listraw_op(u"/srv/dir", u"-al", false);
    const Message* create = peer.last(cmd::operation::create::listraw);
    std::vector<std::u16string> dirs;
    create->get_strings("L3", &dirs);
    EXPECT_EQ(dirs, (std::vector<std::u16string>{u"/srv/dir"}));
    std::u16string options;
    create->get_nts("L2", &options);
    EXPECT_EQ(options, u"-al");
    ASSERT_TRUE(op->start());
    std::vector<std::u16string> lines;
    std::u16string line;
    bool none_waiting = false;
    bool more = true;
    const auto start = Clock::now();
    // read_line returns false at the end of the listing, true with none_waiting set when nothing
    // has arrived yet, and true without it when line holds a line. The 5 s limit turns an endless
    // listing into a failed check.
    while (more && elapsed_ms(start) < 5000) {
        line.clear();
        none_waiting = false;
        more = op->read_line(line, none_waiting);
        if (more && !none_waiting)
            lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"total 8", u"two\n"}));
    EXPECT_TRUE(op->exit_status_reported());
    EXPECT_EQ(op->exit_status(), 2);
    EXPECT_FALSE(op->read_line(line, none_waiting));
    EXPECT_TRUE(client->handler()->check_errors(true));
    op->release(false);
}

TEST_F(ScriptedClient, RawListingWithoutItemsReportsNoneWaitingAndEmptyPathSendsNoDirectory)
{
    bring_up_connected();
    auto* op = client->create_listraw_op(u"", u"", true);
    const Message* create = peer.last(cmd::operation::create::listraw);
    // Filled beforehand so that the empty result below proves the contents were replaced. An empty
    // path must not be sent as a list holding one empty string.
    std::vector<std::u16string> dirs{u"x"};
    create->get_strings("L3", &dirs);
    EXPECT_TRUE(dirs.empty());
    EXPECT_FALSE(create->is_present("L2"));
    bool probe = false;
    create->get_bool("L1", &probe);
    EXPECT_TRUE(probe);
    ASSERT_TRUE(op->start());
    std::u16string line;
    bool none_waiting = false;
    const auto start = Clock::now();
    EXPECT_TRUE(op->read_line(line, none_waiting));
    EXPECT_TRUE(none_waiting);
    EXPECT_TRUE(line.empty());
    // With nothing to read, read_line waits a little before it says so, which keeps a polling
    // caller from spinning.
    EXPECT_GE(elapsed_ms(start), 7);
    op->release(false);
}

TEST_F(ScriptedClient, MalformedListingDataEndsTheReceiver)
{
    bring_up_connected();
    // A listing text must follow an item value that announces it; arriving first, this one ends
    // the receiver.
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        p.send_text(m.term_id(), m.op_id(), u"a string without an item");
    });
    auto* op = client->create_listraw_op(u"", u"", false);
    // The start may already meet the ended receiver.
    thrown_message([&] { op->start(); });
    bool disconnected = false;
    std::string message;
    // The receiver ends in its own time, so check_errors is repeated up to 100 times with 5 ms
    // pauses, about half a second in all, until it throws.
    for (int i = 0; i < 100 && message.empty(); ++i) {
        message = thrown_message([&] { op->check_errors(); }, &disconnected);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(message, "IPC receiver is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
    // release(true) throws as well once the receiver has ended, so cleanup after a failure has to
    // expect a second exception.
    EXPECT_NE(thrown_message([&] { op->release(true); }), "");
}

TEST_F(ScriptedClient, WorkingDirectoryStartEndsWhenTheProxyDies)
{
    bring_up_connected();
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        p.send_u32(m.term_id(), m.op_id(), 0x02000000);
        // The delay leaves start waiting for a path that will not come; the closing connection
        // must wake it with an exception well within the 1 s limit.
        p.close_later(std::chrono::milliseconds(100));
    });
    auto* op = client->create_pwd_op();
    bool disconnected = false;
    const auto start = Clock::now();
    EXPECT_EQ(thrown_message([&] { op->start(); }, &disconnected), "IPC receiver is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
    EXPECT_LT(elapsed_ms(start), 1000);
    thrown_message([&] { op->release(true); });
}

TEST_F(ScriptedClient, WorkingDirectoryKeptInTheHandler)
{
    bring_up_connected();
    client->set_working_directory(u"/session");
    EXPECT_EQ(client->get_working_directory(), u"/session");
}

TEST_F(ScriptedClient, WorkingDirectoryStartEndsOnAnEmptyPathToo)
{
    bring_up_connected();
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        // An empty text is still an answer: start has to wait for the arrival of a text and not
        // for a non-empty path, or it would go on waiting here.
        p.send_text(m.term_id(), m.op_id(), u"");
    });
    auto* op = client->create_pwd_op();
    const auto start = Clock::now();
    EXPECT_TRUE(op->start());
    EXPECT_LT(elapsed_ms(start), 1000);
    EXPECT_TRUE(op->result_path().empty());
    op->release(false);
}
