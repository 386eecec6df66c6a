// Facade outcomes that the real proxy never produces (odd probe replies, a
// failing probe status, reason codes of a listing), against the proxy
// client's scripted peer.
#include "fs/VtfsZrpFileSystem.h"
#include "fs/VtfsZrpRemoteFile.h"
#include "support_client_fixture.h"

#include <QtGlobal>

using namespace zrptest;

namespace {

// The low 16 bits of both item words are clear, so a 16-bit status can be or-ed into the end item:
// status 1 goes out as 0x01100001.
constexpr std::uint32_t kLineItem = 0x01010000;
constexpr std::uint32_t kEndItem = 0x01100000;

// Script the peer first, then call make_facade() and connect(): the probe inside connect() is
// already answered by these handlers. Calling script_listing() again after connect() replaces the
// replies for the listings that follow.
class ScriptedFacade : public ScriptedClient {
protected:
    // Every listing start answers with `lines` and the end item with `status`.
    void script_listing(std::vector<std::u16string> lines, std::uint16_t status = 0, std::uint16_t reason = 0)
    {
        // The handlers run after script_listing() has returned, so they hold copies of the lines
        // and numbers, not references.
        peer.on(cmd::operation::start, [lines, status](FakeProxy& p, const Message& m) {
            p.respond(m);
            for (const std::u16string& line : lines) {
                // A line takes two sends, the item word and then its text; the end item has no
                // text.
                p.send_u32(m.term_id(), m.op_id(), kLineItem);
                p.send_text(m.term_id(), m.op_id(), line + u"\n");
            }
            p.send_u32(m.term_id(), m.op_id(), kEndItem | status);
        });
        // The reason is fetched by a separate operation and is independent of the end status, so a
        // test can pair status 0 with a failing reason.
        peer.on(cmd::operation::get_result, [reason](FakeProxy& p, const Message& m) {
            p.respond(m, [reason](Message& r) {
                r.set_uint8("OR1", reason ? 1 : 0);
                r.set_uint16("OR2", reason);
            });
        });
    }

    void make_facade()
    {
        // bring_up() has to come first, as the client is moved into the facade here and the
        // fixture's own pointer is empty afterwards. The facade also receives the address of conf,
        // which stays with the fixture.
        bring_up();
        facade = std::make_unique<fs::VtfsZrpFileSystem>(std::move(client), &conf);
    }

    void TearDown() override
    {
        // The facade goes before the base class tears down, while the peer and conf it works with
        // still exist.
        facade.reset();
        ScriptedClient::TearDown();
    }

    std::unique_ptr<fs::VtfsZrpFileSystem> facade;
};

}  // namespace

namespace {

// The win32 field counts only for accepted cases, and message only for refused ones. The defaults
// let a case stop early when it has no reason and no text.
struct ProbeCase {
    const char* label;
    std::vector<std::u16string> lines;
    std::uint16_t status;
    bool accepted;
    bool win32;
    std::uint16_t reason = 0;
    const char* message = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of a dump of the
// object's bytes.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.label;
}

// The leading blank line normally divides the context from the reason. The probe has no context,
// so the message starts with it.
constexpr const char* kUnknown = "\n\nAn unknown error occurred.";

class ScriptedProbe : public ScriptedFacade, public ::testing::WithParamInterface<ProbeCase> {};

}  // namespace

TEST_P(ScriptedProbe, ReplyDecidesTheListingKind)
{
    // One parameter drives both outcomes: an accepted reply must set the listing kind and its
    // options, a refused one must throw, keep the connection and leave no options set.
    const ProbeCase& c = GetParam();
    script_listing(c.lines, c.status, c.reason);
    make_facade();
    if (c.accepted) {
        facade->connect(&connection);
        EXPECT_EQ(facade->win32_dir(), c.win32);
        EXPECT_EQ(facade->list_cmd_options(),
                  c.win32 ? fs::VtfsZrpFileSystem::kWindowsListOptions : fs::VtfsZrpFileSystem::kUnixListOptions);
        return;
    }
    // Starts as the opposite of the expected value, so the check below passes only if
    // thrown_message() really wrote to it.
    bool disconnected = true;
    // The probe has no context: the message is the reason text alone, and a
    // reason without text (0) is shown as the unknown error, never as nothing.
    EXPECT_EQ(thrown_message([&] { facade->connect(&connection); }, &disconnected), c.message);
    EXPECT_FALSE(disconnected);
    EXPECT_TRUE(facade->list_cmd_options().empty());
    // A refused probe still releases its operation, and does so exactly once.
    EXPECT_EQ(peer.count(cmd::operation::release), 1u);
}

// The pairs mark the borders of the rule: upper case is accepted and a blank line before the reply
// is skipped, but a second non-blank line is refused, and a correct "ls" does not outweigh status
// 1 or a failing reason. The labels become test name suffixes, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScriptedProbe,
    ::testing::Values(ProbeCase{"ls", {u"ls"}, 0, true, false}, ProbeCase{"dir_upper", {u"DIR"}, 0, true, true},
                      ProbeCase{"blank_first", {u"", u"dir"}, 0, true, true},
                      ProbeCase{"extra_line", {u"ls", u"extra"}, 0, false, false, 0, kUnknown},
                      ProbeCase{"other_reply", {u"bash"}, 0, false, false, 0, kUnknown},
                      ProbeCase{"status_not_zero", {u"ls"}, 1, false, false, 0, kUnknown},
                      ProbeCase{"no_reply", {}, 0, false, false, 0, kUnknown},
                      ProbeCase{"protocol_error", {u"ls"}, 0, false, false, 0xBFFF, "\n\nA protocol error occurred."}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.label); });

TEST_F(ScriptedFacade, ProbeWithConnectionClassReasonIsAGenericFailure)
{
    // The reply and the status are both good here; the reason alone makes connect() fail. Unlike
    // 0xBFFF in the table above, this one adds the connection sentence and reports a disconnect.
    script_listing({u"ls"}, 0, 0xBFFC);
    make_facade();
    bool disconnected = false;
    const std::string message = thrown_message([&] { facade->connect(&connection); }, &disconnected);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check
    // and the advice that follows stays open.
    EXPECT_EQ(message.rfind("Connection error or starting operation was failed.\n\nConnection is unavailable.", 0), 0u)
        << message;
    EXPECT_TRUE(disconnected);
}

TEST_F(ScriptedFacade, WindowsListingNotFoundIsBrief)
{
    // Answering the probe with "dir" switches the facade to Windows rules, on which the expected
    // path, options and message below depend.
    script_listing({u"dir"});
    make_facade();
    facade->connect(&connection);
    ASSERT_TRUE(facade->win32_dir());
    // The line sent by the failing command becomes the middle paragraph of the message, between
    // the context and the reason text.
    script_listing({u"dir: cannot access 'gone': No such file or directory"}, 1, 0xA001);
    std::vector<fs::VtfsZrpRemoteFile*> files;
    std::int32_t links = 0;
    bool disconnected = true;
    const std::string message =
        thrown_message([&] { facade->list_files_ex(u"a/gone", files, links, false, false, false); }, &disconnected);
    EXPECT_EQ(message, "Listing files on a Folder of 'a\\gone' could not be performed.\n\n"
                       "dir: cannot access 'gone': No such file or directory\n\n"
                       "A file was not found.");
    EXPECT_FALSE(disconnected);
    // The request went out with backslashes and the dir options.
    const Message* create = peer.last(cmd::operation::create::listraw);
    // An assertion rather than an expectation, because the pointer is dereferenced below.
    ASSERT_NE(create, nullptr);
    std::vector<std::u16string> paths;
    std::u16string options;
    create->get_strings("L3", &paths);
    create->get_nts("L2", &options);
    EXPECT_EQ(paths, std::vector<std::u16string>{u"a\\gone"});
    EXPECT_EQ(options, u"/-C");
    // A failed listing hands no entries to the caller.
    EXPECT_TRUE(files.empty());
}

TEST_F(ScriptedFacade, UnixListingNotFoundKeepsBothSentences)
{
    script_listing({u"ls"});
    make_facade();
    facade->connect(&connection);
    // No output and status 0 would pass for an empty folder; the reason alone turns it into a
    // failure. With no line to quote, the message goes straight from the context to the reason.
    script_listing({}, 0, 0xA001);
    std::vector<fs::VtfsZrpRemoteFile*> files;
    std::int32_t links = 0;
    const std::string message =
        thrown_message([&] { facade->list_files_ex(u"a/gone", files, links, false, false, false); });
    // The slash stays as given, and the advice that the Windows message drops is kept.
    EXPECT_EQ(message, "Listing files on a Folder of 'a/gone' could not be performed.\n\n"
                       "A file was not found.\nThe file might be removed or moved by another operation or another "
                       "process. Please confirm it and try something again as you need.");
}

TEST_F(ScriptedFacade, HiddenWindowsListingRunsTwoPhases)
{
    script_listing({u"dir"});
    make_facade();
    facade->connect(&connection);
    // Phase one fails, phase two (/AH) lists one hidden file: no failure.
    int starts = 0;
    // Only the start handler is replaced, so get_result still answers reason 0 from the script
    // above. The count begins after the probe: 1 is the plain listing, 2 the one with /AH.
    peer.on(cmd::operation::start, [&starts](FakeProxy& p, const Message& m) {
        p.respond(m);
        ++starts;
        if (starts == 2) {
            p.send_u32(m.term_id(), m.op_id(), kLineItem);
            p.send_text(m.term_id(), m.op_id(), u"2024/01/31  12:34                 4 .secret\n");
        }
        // Phase one ends with status 1 and no lines, phase two with status 0.
        p.send_u32(m.term_id(), m.op_id(), kEndItem | (starts == 2 ? 0 : 1));
    });
    std::vector<fs::VtfsZrpRemoteFile*> files;
    std::int32_t links = 0;
    facade->list_files_ex(u"", files, links, false, true, true);
    // Must stop here on a wrong size, since files[0] is read next.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]->name(), QStringLiteral(".secret"));
    EXPECT_TRUE(files[0]->hidden());
    // The last request is the one of phase two, hence /AH in its options.
    const Message* create = peer.last(cmd::operation::create::listraw);
    ASSERT_NE(create, nullptr);
    std::u16string options;
    create->get_nts("L2", &options);
    EXPECT_EQ(options, u"/-C /Q /AH");
    // The listed files belong to the caller, and the vector does not free them.
    qDeleteAll(files);
}

TEST_F(ScriptedFacade, WorkingDirectoryOutcomes)
{
    script_listing({u"ls"});
    make_facade();
    facade->connect(&connection);
    struct Case {
        std::uint16_t reason;
        const char* message;
        bool disconnected;
    };
    // The three outcomes are success, a failure that keeps the connection, and a failure that
    // counts as a disconnect.
    const Case cases[] = {
        {0x0000, "", false},
        {0xA003, "Getting the working Folder could not be performed.\n\nPermission to access a file was denied.\n"
                 "Access rights for the file might be insufficient. Please check the rights to access it.",
         false},
        {0xBFFC, "Connection error or starting operation was failed.\n\nConnection is unavailable.\n"
                 "The connection to the server was disconnected due to temporary transport failure, network errors "
                 "or other reasons.\nIf you continue to operate something, please connect to the server again.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The path arrives as bare text, without the line and end items of a listing.
        peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
            p.respond(m);
            p.send_text(m.term_id(), m.op_id(), u"\\srv\\session");
        });
        peer.on(cmd::operation::get_result, [&c](FakeProxy& p, const Message& m) {
            p.respond(m, [&c](Message& r) {
                r.set_uint8("OR1", c.reason ? 1 : 0);
                r.set_uint16("OR2", c.reason);
            });
        });
        // Preset to the wrong value so that a failing case has to set it. On success nothing is
        // thrown and the flag is not checked.
        bool disconnected = !c.disconnected;
        EXPECT_EQ(thrown_message([&] { facade->read_workdir(); }, &disconnected), c.message);
        if (c.reason == 0) {
            // Unix-like server: the path is taken as it comes.
            EXPECT_EQ(facade->get_workdir(), u"\\srv\\session");
        } else {
            EXPECT_EQ(disconnected, c.disconnected);
        }
    }
}
