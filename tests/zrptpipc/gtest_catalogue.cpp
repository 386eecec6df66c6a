// Every message of the command catalogue, both directions, through a real
// socket pair; the byte layouts the wire format fixes; the decoder's choice
// by kind, family, command and sub-command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/zrptpipc/support_codec.h"
#include "zrptpipc/cmd/cmd.h"
#include "zrptpipc/diag.h"

namespace {

using namespace zrptpipc::cmd;

// Failures are expected by the thousand here; their trace lines would only
// bury the test output.
class QuietTrace : public ::testing::Environment {
public:
    void SetUp() override { zrptpipc::trace_switch_off(); }
};
// The initializer exists for its side effect: the environment is registered before main starts
// running tests. gtest takes ownership of the object, so nothing here may delete it.
const auto* const quiet_trace = ::testing::AddGlobalTestEnvironment(new QuietTrace);
using codec_test::bytes;
using codec_test::hex;

// Builds the name the accessors look up, so prefix "T" with number 3 gives "T3".
std::string label(const ArgSpec& spec)
{
    return std::string(spec.prefix) + std::to_string(spec.number);
}

// Widens char by char without decoding, so the input has to stay plain ASCII; a UTF-8 sequence
// would turn into several wrong units.
std::u16string u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Gives every argument a value that depends on its position, leaving every
// fourth one absent, so that a decoder reading one argument off its place,
// or a type read as another, shows up as a difference.
void fill(Message& message, unsigned seed)
{
    // The ASSERT macros return from this function alone, so a caller that wants to stop on a
    // failed setter has to ask HasFatalFailure() afterwards.
    const auto specs = message.arg_specs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const std::string name = label(specs[i]);
        const unsigned v = seed + static_cast<unsigned>(i);
        SCOPED_TRACE(name);
        // Embedded messages are handled before the absent rule, so one is filled whatever its
        // position. The nested message has a header of its own, set here to values that differ
        // from the outer one, and its arguments start at seed + 1 so that the two levels don't
        // carry the same pattern.
        if (specs[i].type == ArgType::embedded_request || specs[i].type == ArgType::embedded_response) {
            Message& nested = *message.embedded();
            nested.set_sequence(static_cast<std::uint16_t>(900 + v));
            nested.set_term_id(7);
            nested.set_op_id(static_cast<std::uint16_t>(v));
            nested.set_result(static_cast<std::uint16_t>(v));
            fill(nested, seed + 1);
            continue;
        }
        // With seed 1 the arguments at index 2, 6 and 10 stay absent, since 1 + 2, 1 + 6 and 1 +
        // 10 all leave 3 when divided by 4.
        if (v % 4 == 3)
            continue;
        // The integer bases sit near the top of each type, so a sign or width error changes the
        // value. Large seeds simply wrap: for v = 0x20101 the uint16 case stores 0xFF00 + 0x20101
        // cut to 16 bits, which is 0x0001.
        switch (specs[i].type) {
        case ArgType::boolean: ASSERT_EQ(0, message.set_bool(name, v % 2 == 0)); break;
        case ArgType::uint8: ASSERT_EQ(0, message.set_uint8(name, static_cast<std::uint8_t>(0xF0 + v))); break;
        case ArgType::uint16: ASSERT_EQ(0, message.set_uint16(name, static_cast<std::uint16_t>(0xFF00 + v))); break;
        case ArgType::uint32: ASSERT_EQ(0, message.set_uint32(name, 0xFFFF0000u + v)); break;
        case ArgType::uint64: ASSERT_EQ(0, message.set_uint64(name, 0xFFFFFFFF00000000ull + v)); break;
        // When v is a multiple of 3 the string is present but empty, which must not come back as
        // absent. The others begin with a non-ASCII letter, so a decoder that narrows the
        // characters is noticed.
        case ArgType::nts:
            ASSERT_EQ(0, message.set_nts(name, v % 3 == 0 ? u"" : u"\u00e4/" + u16(name)));
            break;
        // A year of -1 checks that the fields keep their sign, and the top bit in extra checks
        // that all 64 bits survive.
        case ArgType::tm: {
            zrptpipc::tm_value t{};
            t.tm_sec = static_cast<std::int32_t>(v % 60);
            t.tm_year = -1;
            t.tm_mon = 11;
            t.extra = 0x8000000000000000ull + v;
            ASSERT_EQ(0, message.set_tm(name, t));
            break;
        }
        // Gives one to five entries. For v = 6 there are 6 % 5 + 1 = 2 of them, 6 and 1006, so
        // both a wrong count and a swapped order show.
        case ArgType::seq_uint16:
            for (unsigned k = 0; k < v % 5 + 1; ++k)
                ASSERT_EQ(0, message.append_uint16(name, static_cast<std::uint16_t>(k * 1000 + v)));
            break;
        case ArgType::seq_nts:
            ASSERT_EQ(0, message.append_nts(name, u""));
            ASSERT_EQ(0, message.append_nts(name, u"unset neg " + u16(name)));
            // Has to be set explicitly, because appending leaves the absent flag of a sequence
            // alone. With an odd v the entries travel while the flag still says absent, and the
            // decoder must keep both facts.
            ASSERT_EQ(0, message.set_present(name, v % 2 == 0));
            break;
        // The 300 entries also go past 255, the number at which the seq_uint16 type refuses
        // another append.
        case ArgType::nseq_nts:
            // More than one growth step of the array.
            for (unsigned k = 0; k < 300; ++k)
                ASSERT_EQ(0, message.append_nts(name, u16(name + "/" + std::to_string(k))));
            break;
        // A type added to the catalogue without a case here fails the test instead of silently
        // going out unset.
        default: FAIL() << "unexpected type";
        }
    }
}

// Term id and op id as the family carries them.
void address(Message& message, std::uint16_t term_id, std::uint16_t op_id)
{
    // Process messages have no such fields on the wire, terminal messages carry the term id, and
    // operation messages carry both. Setting a field the family does not carry would give the
    // sender a value that the receiver cannot get back.
    if (family_field_count(message.id()) >= 1)
        message.set_term_id(term_id);
    if (family_field_count(message.id()) >= 2)
        message.set_op_id(op_id);
}

Peer other(Peer peer)
{
    return peer == Peer::client ? Peer::proxy : Peer::client;
}

// Sends on a separate thread, as the peers do, so that no message size can
// fill the socket and stall the test.
Received through_socket(const Message& message, Peer receiver)
{
    // The thread uses the channel, the message and the result variable by reference, so it must be
    // joined before any of them goes out of scope.
    codec_test::socket_channel channel;
    int sent = -1;
    std::thread sender([&] { sent = send_message(channel.a, message); });
    Received received = receive_message(channel.b, receiver);
    // A refusing decoder may stop after the header while the sender is still blocked on a full
    // socket. Without the shutdown, join() below would then wait forever.
    if (!received)
        channel.end_b->shutdown();  // the sender must not wait for a reader that stopped
    sender.join();
    // After a refusal the sender may well have failed because of the shutdown, so its result
    // counts only when the message was decoded. Reading it is sound because join() has already
    // finished the thread.
    if (received) {
        EXPECT_EQ(0, sent);
    }
    return received;
}

class CatalogueRoundTrip : public ::testing::TestWithParam<CommandSpec> {};

TEST_P(CatalogueRoundTrip, RequestAndResponseDecodeToWhatWasEncoded)
{
    const CommandSpec& spec = GetParam();
    // Both directions run in one test, because the argument list, the header and the sending side
    // all depend on the kind.
    for (const Kind kind : {Kind::request, Kind::response}) {
        SCOPED_TRACE(kind == Kind::request ? "request" : "response");
        auto message = kind == Kind::request ? Message::request(spec.id) : Message::response(spec.id);
        ASSERT_TRUE(message);
        EXPECT_EQ(arguments(spec, kind).size(), message->arg_count());
        message->set_sequence(65534);
        // The wire form of a request has no result field, so it stays 0 there. The response value
        // has its top bit set and would show a signed or narrowed read.
        message->set_result(kind == Kind::response ? 0x9FFD : 0);
        address(*message, 5, 0xFFFF);
        // The id without its low byte serves as seed, so different commands meet fill's pattern at
        // different points. For the transfer command 0x02010100 gives 131329, which leaves 1 when
        // divided by 4, so the first absent argument is the one at index 2.
        fill(*message, static_cast<unsigned>(spec.id >> 8));
        // A failed ASSERT inside fill ends only fill; without this check a half-filled message
        // would be sent and compared.
        if (HasFatalFailure())
            return;

        // A request comes from the command's requester and its response from the opposite side.
        // The receiver is the other end in both cases.
        const Peer sender = kind == Kind::request ? spec.requester : other(spec.requester);
        Received received = through_socket(*message, other(sender));
        ASSERT_TRUE(received) << "error " << received.error;
        EXPECT_EQ(find_command(spec.id), received.message->spec());
        EXPECT_EQ(kind, received.message->kind());
        EXPECT_TRUE(received.message->equals(*message));

        // The sender itself never accepts what it sends.
        Received refused = through_socket(*message, sender);
        // Sending the same bytes to their own side shows that the decoder's choice depends on the
        // receiver and not on the bytes alone.
        EXPECT_FALSE(refused);
        EXPECT_EQ(87u, refused.error);
    }
}

// gtest allows only letters, digits and underscores in a parameter name, and names must be unique.
// A path such as "zrptpipc/cmd/term/confirm/x" becomes "term_confirm_x". A path shorter than the
// stripped prefix would make substr throw.
std::string spec_name(const ::testing::TestParamInfo<CommandSpec>& info)
{
    std::string name(info.param.path.substr(std::string_view("zrptpipc/cmd/").size()));
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CatalogueRoundTrip, ::testing::ValuesIn(kCommands), spec_name);

TEST(CatalogueTable, IdsAreUniqueAndFollowTheirPath)
{
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        const CommandSpec& spec = kCommands[i];
        SCOPED_TRACE(std::string(spec.path));
        // Compares addresses, not contents. Two entries with the same id would fail here, as the
        // lookup returns one address for that id and so cannot match both entries.
        EXPECT_EQ(&spec, find_command(spec.id));
        // The low byte must stay zero: the decoder refuses an id that has it set, as the selection
        // tests check with 0x017F0001.
        EXPECT_EQ(0u, spec.id & 0xFF);
        const std::uint8_t family = zrptpipc::family_of(spec.id);
        const std::string_view expected = family == zrptpipc::family_proc   ? "zrptpipc/cmd/proc/"
                                          : family == zrptpipc::family_term ? "zrptpipc/cmd/term/"
                                                                            : "zrptpipc/cmd/operation/";
        EXPECT_TRUE(spec.path.starts_with(expected));
        // Only the confirmations are asked by the proxy.
        EXPECT_EQ(spec.path.find("/confirm/") != std::string_view::npos, spec.requester == Peer::proxy);
    }
    // The sum is 36. Adding or removing a catalogue entry means changing it here as well.
    EXPECT_EQ(2 + 13 + 21u, kCommands.size());
}

TEST(CatalogueTable, ArgumentsThePeersSetHaveTheirWireTypes)
{
    // The index counts from zero over the whole argument list, not per prefix. S17 is at 16, but
    // the T arguments follow thirty O arguments, so T2 is at 30 + 2 - 1 = 31.
    struct Row {
        std::uint32_t id;
        Kind kind;
        const char* name;
        ArgType type;
        std::size_t index;  // position in wire order
    };
    const Row rows[] = {
        {proc::begin, Kind::request, "P3", ArgType::uint64, 2},
        {proc::begin, Kind::request, "P9", ArgType::uint32, 8},
        {term::create, Kind::request, "TC4", ArgType::boolean, 3},
        {term::connect::ctco_start, Kind::request, "S5", ArgType::seq_uint16, 4},
        {term::connect::ctco_start, Kind::request, "S17", ArgType::uint32, 16},
        {term::connect::ctco_start, Kind::request, "S30", ArgType::nts, 29},
        {term::connect::ctco_start, Kind::request, "S33", ArgType::uint32, 32},
        {term::connect::ctco_start, Kind::request, "S44", ArgType::seq_nts, 43},
        {term::connect::ctco_start, Kind::request, "S49", ArgType::uint32, 48},
        {term::modify::ctmd_bwlimit, Kind::request, "BW2", ArgType::uint64, 1},
        {term::connect::ctco_get_result, Kind::response, "SR1", ArgType::uint16, 0},
        {term::confirm::ctcf_known_host, Kind::request, "KH5", ArgType::boolean, 4},
        {operation::create::transfer, Kind::request, "O18", ArgType::nts, 17},
        {operation::create::transfer, Kind::request, "O21", ArgType::uint16, 20},
        {operation::create::transfer, Kind::request, "O29", ArgType::tm, 28},
        {operation::create::transfer, Kind::request, "T2", ArgType::uint32, 31},
        {operation::create::transfer, Kind::request, "T20", ArgType::nts, 49},
        {operation::create::transfer, Kind::request, "T31", ArgType::uint16, 60},
        {operation::create::transfer, Kind::request, "T32", ArgType::nseq_nts, 61},
        {operation::create::transfer, Kind::request, "T68", ArgType::nseq_nts, 97},
        {operation::create::transfer, Kind::request, "T133", ArgType::uint64, 162},
        {operation::create::transfer, Kind::request, "T138", ArgType::uint64, 167},
        {operation::create::transfer, Kind::request, "T140", ArgType::boolean, 169},
        {operation::create::listraw, Kind::request, "L3", ArgType::nseq_nts, 32},
        {operation::create::pwd, Kind::request, "PW2", ArgType::boolean, 31},
        {operation::create::chattr, Kind::request, "CH19", ArgType::nts, 48},
        {operation::create::rop, Kind::request, "RP2", ArgType::embedded_request, 31},
        {operation::create::rop, Kind::response, "RPR2", ArgType::embedded_response, 1},
        {operation::confirm::cocf_transfer_initiator_ff, Kind::request, "CIF5", ArgType::uint8, 4},
        {operation::confirm::cocf_transfer_responder, Kind::request, "CR6", ArgType::tm, 5},
        {operation::get_result, Kind::response, "OR1", ArgType::uint8, 0},
        {operation::on_abort, Kind::request, "OOA2", ArgType::boolean, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandSpec* spec = find_command(row.id);
        ASSERT_TRUE(spec);
        const auto args = arguments(*spec, row.kind);
        // Must be an ASSERT, since the next line indexes with the same position. The cast lets a
        // label that is not found, reported as -1, compare as a plain mismatch.
        ASSERT_EQ(static_cast<int>(row.index), find_argument(args, row.name));
        EXPECT_EQ(row.type, args[row.index].type);
    }
    // The lookup has to match the whole label: a number below the first, trailing characters after
    // a valid label, and a number without its prefix are all refused.
    EXPECT_EQ(-1, find_argument(detail::kConnectStart, "S0"));
    EXPECT_EQ(-1, find_argument(detail::kConnectStart, "S17x"));
    EXPECT_EQ(-1, find_argument(detail::kConnectStart, "17"));
}

// ---- byte layouts ----------------------------------------------------------------

bytes encoded(const Message& message)
{
    // Encodes into memory instead of a socket, so tests can compare, cut or alter the exact bytes.
    codec_test::memory_channel channel;
    EXPECT_EQ(0, send_message(channel.filter, message));
    return channel.written();
}

TEST(CatalogueBytes, FramesCarryTheFamilyFieldsOfTheirFamily)
{
    struct Row {
        const char* what;
        Kind kind;
        std::uint32_t id;
        std::uint16_t sequence, term_id, op_id, result;
        const char* expected;
    };
    // Values are little-endian between an opening and a closing token, so sequence 7 reads E2 80
    // 07 00 E2 90 and term id 0x0102 carries 02 01. In a response the result stands between the
    // sequence and the family fields: 0x9FFD appears as FD 9F.
    const Row rows[] = {
        // The close request of the format's worked example.
        {"term close request", Kind::request, term::close, 7, 3, 0, 0,
         "01 40 E3 80 00 00 7F 01 E3 90 E2 80 07 00 E2 90 E2 80 03 00 E2 90 01 50"},
        {"term close response", Kind::response, term::close, 7, 3, 0, 0x9FFD,
         "02 40 E3 80 00 00 7F 01 E3 90 E2 80 07 00 E2 90 E2 80 FD 9F E2 90 E2 80 03 00 E2 90 02 50"},
        {"process end: no family fields", Kind::request, proc::end, 1, 0, 0, 0,
         "01 40 E3 80 00 00 02 03 E3 90 E2 80 01 00 E2 90 01 50"},
        {"operation start: term id, then op id", Kind::request, operation::start, 9, 2, 5, 0,
         "01 40 E3 80 00 00 02 02 E3 90 E2 80 09 00 E2 90 E2 80 02 00 E2 90 E2 80 05 00 E2 90 01 50"},
        {"operation release response", Kind::response, operation::release, 0xFFFE, 0x0102, 0x0304, 0,
         "02 40 E3 80 00 00 FF 02 E3 90 E2 80 FE FF E2 90 E2 80 00 00 E2 90 E2 80 02 01 E2 90 E2 80 04 03 E2 90 "
         "02 50"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto message = row.kind == Kind::request ? Message::request(row.id, row.term_id, row.op_id)
                                                 : Message::response(row.id, row.term_id, row.op_id);
        ASSERT_TRUE(message);
        message->set_sequence(row.sequence);
        message->set_result(row.result);
        EXPECT_EQ(hex(row.expected), encoded(*message));
    }
}

// A response with one answer argument: frame, header, term id, then the
// argument's own bytes.
bytes answer_bytes(std::uint32_t id, const char* argument, void (*set)(Message&, const char*))
{
    // The id has to belong to the terminal family. An operation command would add six bytes of op
    // id to the header, and the fixed head length below would then cut in the wrong place.
    auto answer = Message::response(id, 3);
    EXPECT_TRUE(answer);
    answer->set_sequence(7);
    set(*answer, argument);
    const bytes all = encoded(*answer);
    // Comes to 28 bytes. The slice also drops the last two, the end token, which leaves the
    // argument alone.
    const std::size_t head = 2 + 8 + 6 + 6 + 6;  // begin, id, seq, result, term id
    EXPECT_GT(all.size(), head + 2);
    return bytes(all.begin() + head, all.end() - 2);
}

TEST(CatalogueBytes, AnswerArgumentsMatchTheTokenExamples)
{
    // term id 0, op id 0, then the type id, the absent flag and the value.
    const std::string ids = "E2 80 00 00 E2 90 E2 80 00 00 E2 90 ";
    // The setter is a plain function pointer, so the lambdas in the table cannot capture anything;
    // they get the label as a parameter instead.
    struct Row {
        std::uint32_t id;
        const char* argument;
        void (*set)(Message&, const char*);
        std::string expected;
    };
    // The string length counts the terminating zero: "ab" has length 3 and six bytes of text, and
    // an empty string has length 1. A null string has length 0 and different tokens, FE 81 and FE
    // 91, and that keeps it apart from an empty one.
    const Row rows[] = {
        {term::confirm::ctcf_known_host, "KHR1", [](Message& m, const char* n) { m.set_bool(n, true); },
         "E3 80 00 00 01 01 E3 90 E0 80 00 E0 90 E0 80 01 E0 90"},
        {term::confirm::ctcf_user, "UR1", [](Message& m, const char* n) { m.set_nts(n, u"ab"); },
         "E3 80 00 00 12 01 E3 90 E0 80 00 E0 90 FE 80 03 00 61 00 62 00 00 00 FE 90 03 00"},
        // An empty pass phrase is present and non-null (L = 1).
        {term::confirm::ctcf_passphrase, "PPR1", [](Message& m, const char* n) { m.set_nts(n, u""); },
         "E3 80 00 00 12 01 E3 90 E0 80 00 E0 90 FE 80 01 00 00 00 FE 90 01 00"},
        // Left absent: a null string.
        {term::confirm::ctcf_passphrase, "PPR1", [](Message&, const char*) {},
         "E3 80 00 00 12 01 E3 90 E0 80 01 E0 90 FE 81 00 00 FE 91 00 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(hex(ids + row.expected), answer_bytes(row.id, row.argument, row.set));
    }
}

// Wire size of one absent data argument of each type: 25 bytes of head
// (term id, op id, type id, absent flag) and its zero value.
std::size_t absent_size(ArgType type)
{
    const std::size_t head = 6 + 6 + 8 + 5;
    // A scalar is its value between two 2-byte tokens: 5 bytes for one byte of value, 6 for
    // uint16, 8 for uint32 and 12 for uint64. A null string takes 8. These sizes also hold for a
    // scalar that is set, because an absent one still writes its zero.
    switch (type) {
    case ArgType::boolean:
    case ArgType::uint8: return head + 5;
    case ArgType::uint16: return head + 6;
    case ArgType::uint32: return head + 8;
    case ArgType::uint64: return head + 12;
    case ArgType::nts: return head + 8;
    case ArgType::tm: return head + 9 * 8 + 12;
    case ArgType::seq_uint16:
    case ArgType::seq_nts: return head + 5;
    case ArgType::nseq_nts: return head + 8 + 8;
    // Embedded messages have no fixed size, so they end up here as a failure. Callers that walk
    // the rop arguments must stop before RP2.
    default: ADD_FAILURE(); return 0;
    }
}

TEST(CatalogueBytes, TransferRequestCarriesAllHundredSeventyThreeArguments)
{
    auto transfer = Message::request(operation::create::transfer, 2, 0);
    ASSERT_TRUE(transfer);
    ASSERT_EQ(30u + 143u, transfer->arg_count());
    // The three labels pin the seam between the two groups: T1 follows O30 directly, and T143 is
    // the last of the 173.
    EXPECT_EQ("O30", label(transfer->arg_specs()[29]));
    EXPECT_EQ("T1", label(transfer->arg_specs()[30]));
    EXPECT_EQ("T143", label(transfer->arg_specs()[172]));
    // Setting T3 does not change the expected total, since a uint32 takes the same space whether
    // it is present or absent.
    ASSERT_EQ(0, transfer->set_uint32("T3", 22));
    transfer->set_sequence(1);

    std::size_t args = 0;
    for (const ArgSpec& spec : transfer->arg_specs())
        args += absent_size(spec.type);
    const bytes wire = encoded(*transfer);
    // Begin token 2, id and sequence 8 + 6 = 14, term id and op id 6 + 6 = 12, then the arguments
    // and the 2-byte end token.
    EXPECT_EQ(2 + 14 + 12 + args + 2, wire.size());

    // T3 is the 33rd argument; its value token ends it.
    std::size_t t3_end = 2 + 14 + 12;
    // The bound is inclusive because T3 has index 30 + 3 - 1 = 32, and the sum must reach the end
    // of that argument.
    for (std::size_t i = 0; i <= 32; ++i)
        t3_end += absent_size(transfer->arg_specs()[i].type);
    // The last 13 bytes of the argument are its 5-byte absent flag, here 0 for present, and its
    // 8-byte value, where 22 is 0x16.
    EXPECT_EQ(hex("E0 80 00 E0 90 E3 80 16 00 00 00 E3 90"), bytes(wire.begin() + t3_end - 13, wire.begin() + t3_end));

    Received received = through_socket(*transfer, Peer::proxy);
    ASSERT_TRUE(received) << received.error;
    std::uint32_t t3 = 0;
    EXPECT_EQ(0, received.message->get_uint32("T3", &t3));
    EXPECT_EQ(22u, t3);
    // T2 was not set, yet its zero is on the wire; the flag, not the value, has to decide.
    EXPECT_FALSE(received.message->is_present("T2"));
    EXPECT_EQ(173u, received.message->arg_count());
}

TEST(CatalogueBytes, RopEmbedsATransferRequestWithItsOwnHeader)
{
    auto rop = Message::request(operation::create::rop, 2, 0);
    ASSERT_TRUE(rop);
    // The nested message exists as soon as the rop request is created, so callers fill it in place
    // and do not attach one.
    ASSERT_TRUE(rop->embedded());
    EXPECT_EQ(operation::create::transfer, rop->embedded()->id());
    EXPECT_EQ(173u, rop->embedded()->arg_count());
    rop->embedded()->set_sequence(0x1234);
    ASSERT_EQ(0, rop->embedded()->set_uint32("T3", 22));
    ASSERT_EQ(0, rop->set_bool("RP1", true));

    // Skips the outer header and the thirty O arguments; with RP1 added below, the offset is the
    // first byte of RP2.
    std::size_t offset = 2 + 14 + 12;
    for (std::size_t i = 0; i < 30; ++i)
        offset += absent_size(rop->arg_specs()[i].type);
    offset += absent_size(ArgType::boolean);  // RP1
    const bytes wire = encoded(*rop);
    ASSERT_GT(wire.size(), offset + 14);
    // The embedded message starts directly with its id, without a begin token. Id 0x02010100 reads
    // 00 01 01 02, and its own sequence 0x1234 reads 34 12.
    EXPECT_EQ(hex("E3 80 00 01 01 02 E3 90 E2 80 34 12 E2 90"), bytes(wire.begin() + offset, wire.begin() + offset + 14));

    Received received = through_socket(*rop, Peer::proxy);
    ASSERT_TRUE(received) << received.error;
    ASSERT_TRUE(received.message->embedded());
    std::uint32_t t3 = 0;
    EXPECT_EQ(0, received.message->embedded()->get_uint32("T3", &t3));
    EXPECT_EQ(22u, t3);
    EXPECT_EQ(0x1234, received.message->embedded()->sequence());
}

// ---- decoder selection -----------------------------------------------------------

struct SelectionRow {
    // The kind is the raw frame byte, 1 for a request and 2 for a response, so that rows can
    // describe frames the Message factories would refuse to build.
    const char* what;
    std::uint8_t kind;
    std::uint32_t id;
    Peer receiver;
    std::uint32_t error;
};

TEST(CatalogueSelection, UnknownBytesAndFamiliesAreRefused)
{
    // Two codes are told apart. A family the decoder does not know (0, 4 and 0xFF here) gives
    // 65535; a known family with an unknown command, or one the receiver must not get, gives 87.
    const SelectionRow rows[] = {
        {"terminal response, command 0x06", 2, 0x01060000, Peer::client, 87},
        {"terminal response, connect sub-command 4", 2, 0x01030400, Peer::client, 87},
        {"terminal response, modify sub-command 2", 2, 0x01040200, Peer::client, 87},
        {"terminal confirmation, sub-command 4", 1, 0x01020400, Peer::client, 87},
        {"operation confirmation, sub-command 5", 1, 0x02020500, Peer::client, 87},
        {"operation create, sub-command 11", 2, 0x02010B00, Peer::client, 87},
        {"operation response, command 0x06", 2, 0x02060000, Peer::client, 87},
        {"low byte set", 2, 0x017F0001, Peer::client, 87},
        {"family 0", 2, 0x00010000, Peer::client, 65535},
        {"family 4", 1, 0x04010000, Peer::proxy, 65535},
        {"family 0xFF", 2, 0xFF7F0000, Peer::client, 65535},
        // The client sends term create; it never receives it as a request.
        {"request the receiver sends itself", 1, term::create, Peer::client, 87},
        {"confirmation answer sent to the proxy's side", 2, term::confirm::ctcf_user, Peer::client, 87},
    };
    for (const SelectionRow& row : rows) {
        SCOPED_TRACE(row.what);
        codec_test::memory_channel channel;
        // Writes just the begin token and the header. The refusal must therefore come from the
        // header alone, since a decoder that read on would hit the end of the input and report
        // another error.
        ASSERT_EQ(0, zrptpipc::write_begin(channel.filter, row.kind));
        if (row.kind == 1) {
            const zrptpipc::cmdreq_header header{row.id, 1};
            ASSERT_EQ(0, zrptpipc::write_cmdreq_header(channel.filter, &header));
        } else {
            const zrptpipc::cmdresp_header header{row.id, 1, 0};
            ASSERT_EQ(0, zrptpipc::write_cmdresp_header(channel.filter, &header));
        }
        Received received = receive_message(channel.filter, row.receiver);
        EXPECT_FALSE(received);
        EXPECT_EQ(row.error, received.error);
        // The code has to arrive both in the returned value and as the platform's last error.
        EXPECT_EQ(row.error, platform::last_error());
    }
}

TEST(CatalogueSelection, DataMessagesOfTheFourValueKindsReachTheClient)
{
    // The values use the top bit or the full width of their type. The last row has zero ids and an
    // empty string, which must still count as present.
    std::unique_ptr<Message> rows[] = {
        Message::data_uint16(4, 9, 0xB002),
        Message::data_uint32(4, 9, 0xFFFFFFFF),
        Message::data_uint64(4, 9, 1ull << 63),
        Message::data_nts(4, 9, u"trip/photos/a.jpg"),
        Message::data_nts(0, 0, u""),
    };
    for (const auto& data : rows) {
        ASSERT_TRUE(data);
        SCOPED_TRACE(data->id());
        Received received = through_socket(*data, Peer::client);
        ASSERT_TRUE(received) << received.error;
        EXPECT_EQ(Kind::data, received.message->kind());
        EXPECT_EQ(data->term_id(), received.message->term_id());
        EXPECT_EQ(data->op_id(), received.message->op_id());
        // An ASSERT, because the following line dereferences the pointer.
        ASSERT_TRUE(received.message->arg(0));
        EXPECT_FALSE(received.message->arg(0)->absent);
        EXPECT_TRUE(received.message->equals(*data));
    }
}

TEST(CatalogueSelection, OtherDataMessagesAreRefused)
{
    struct Row {
        std::uint32_t type_id;
        Peer receiver;
        std::uint32_t error;
    };
    // An unsupported value type within the known family gives 87, and a foreign family gives
    // 65535. The last row has a type the client accepts, but data messages do not go to the proxy,
    // so it is refused there.
    const Row rows[] = {
        {zrptpipc::type_id_bool, Peer::client, 87},    {zrptpipc::type_id_tm, Peer::client, 87},
        {zrptpipc::type_id_seq_nts, Peer::client, 87}, {0x01070000, Peer::client, 87},
        {0x02040000, Peer::client, 65535},             {zrptpipc::type_id_uint32, Peer::proxy, 65535},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type_id);
        codec_test::memory_channel channel;
        const zrptpipc::data_header header{4, 9, row.type_id};
        ASSERT_EQ(0, zrptpipc::write_begin(channel.filter, 3));
        ASSERT_EQ(0, zrptpipc::write_data_header(channel.filter, &header));
        Received received = receive_message(channel.filter, row.receiver);
        EXPECT_FALSE(received);
        EXPECT_EQ(row.error, received.error);
    }
}

TEST(CatalogueSelection, AnUnknownFrameKindIsRefused)
{
    // The first byte of a begin token is the kind. Requests, responses and data use 1, 2 and 3, so
    // 4 is the first value without a meaning.
    codec_test::memory_channel channel(hex("04 40"));
    Received received = receive_message(channel.filter, Peer::client);
    EXPECT_FALSE(received);
    EXPECT_EQ(65535u, received.error);
}

// ---- malformed input -------------------------------------------------------------

std::unique_ptr<Message> sample(std::uint32_t id, Kind kind)
{
    // The id must be in the catalogue, since the result is dereferenced without a check.
    auto message = kind == Kind::request ? Message::request(id) : Message::response(id);
    address(*message, 1, 2);
    message->set_sequence(3);
    // Seed 11 leaves the first argument absent (11 % 4 is 3) and gives the next three a value, so
    // even a short message mixes both, unless the argument is an embedded message.
    fill(*message, 11);
    return message;
}

TEST(CatalogueMalformed, EveryTruncationFailsCleanly)
{
    const std::pair<std::uint32_t, Kind> samples[] = {
        {term::confirm::ctcf_known_host, Kind::request},
        {operation::confirm::cocf_transfer_initiator_ff, Kind::request},
        {operation::get_result, Kind::response},
        {term::connect::ctco_start, Kind::request},
        {operation::create::rop, Kind::response},
    };
    for (const auto& [id, kind] : samples) {
        SCOPED_TRACE(id);
        auto message = sample(id, kind);
        const bytes wire = encoded(*message);
        // The receiver must be the side that accepts the message. On the wrong side the header
        // would already be refused, and the cuts would pass without reaching the argument decoder.
        const Peer receiver = sent_by(*message->spec(), kind, Peer::client) ? Peer::proxy : Peer::client;
        // Starts with empty input and ends one byte short of the full message, so a missing end
        // token counts as a failure too.
        for (std::size_t length = 0; length < wire.size(); ++length) {
            codec_test::memory_channel channel(bytes(wire.begin(), wire.begin() + length));
            Received received = receive_message(channel.filter, receiver);
            ASSERT_FALSE(received) << "length " << length;
            ASSERT_NE(0u, received.error);
        }
        // The uncut bytes must decode, which proves that the failures above came from the cut and
        // not from the sample.
        codec_test::memory_channel whole(wire);
        EXPECT_TRUE(receive_message(whole.filter, receiver));
    }
}

TEST(CatalogueMalformed, CorruptedBytesNeverCrashTheDecoder)
{
    auto message = sample(operation::confirm::cocf_transfer_responder, Kind::request);
    const bytes wire = encoded(*message);
    std::size_t refused = 0;
    for (std::size_t at = 0; at < wire.size(); ++at) {
        // The three masks flip the lowest bit, flip one bit of the upper half, and invert the
        // whole byte. None is zero, so each try really differs from the good message.
        for (const std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0x10}, std::uint8_t{0xFF}}) {
            bytes bad = wire;
            bad[at] ^= change;
            codec_test::memory_channel channel(bad);
            Received received = receive_message(channel.filter, Peer::client);
            // Extra flag bits and non-zero bool payloads pass the token
            // checks, so a changed byte may go unseen; it must never crash.
            if (!received)
                ++refused;
            else
                EXPECT_EQ(message->id(), received.message->id());
        }
    }
    // There are three tries per byte, so more than a third of them must be refused. The bound is
    // loose on purpose, as some changes are legal on the wire.
    EXPECT_GT(refused, wire.size());
}

TEST(CatalogueMalformed, EndTokenOfAnotherKindIsRefused)
{
    auto close = Message::response(term::close, 3);
    bytes wire = encoded(*close);
    // The second byte from the end is the kind in the end token. A response ends with 02 50, and
    // changing it to 01 50 closes it as a request.
    wire[wire.size() - 2] = 0x01;
    codec_test::memory_channel channel(wire);
    Received received = receive_message(channel.filter, Peer::client);
    EXPECT_FALSE(received);
    EXPECT_EQ(1235u, received.error);
}

TEST(CatalogueMalformed, EmbeddedMessageOfAnotherIdIsRefused)
{
    auto rop = Message::request(operation::create::rop, 1);
    bytes wire = encoded(*rop);
    // Walks over the header and 31 arguments, O1 to O30 and RP1, to reach the id of the embedded
    // message.
    std::size_t offset = 2 + 14 + 12;
    for (std::size_t i = 0; i < 31; ++i)
        offset += absent_size(rop->arg_specs()[i].type);
    ASSERT_EQ(0x01, wire[offset + 4]);  // sub-command byte of 0x02010100
    // The embedded id now reads 0x02020100 while the outer message is still a valid rop request,
    // so the refusal must come from the check on the nested id.
    wire[offset + 4] = 0x02;
    codec_test::memory_channel channel(wire);
    Received received = receive_message(channel.filter, Peer::proxy);
    EXPECT_FALSE(received);
    EXPECT_EQ(87u, received.error);
}

// ---- the record's accessors ------------------------------------------------------

TEST(CatalogueMessage, AccessorsCheckLabelTypeAndPresence)
{
    auto start = Message::request(term::connect::ctco_start, 1);
    ASSERT_TRUE(start);
    struct Row {
        const char* what;
        int (*call)(Message&);
        std::uint32_t error;  // 0: succeeds
    };
    // The rows share one message and run in order, and the checks after the loop rely on what they
    // leave behind. The string limit is 65534 units: with its terminator that makes 65535, the
    // largest length a 16-bit field can hold.
    const Row rows[] = {
        {"set by label", [](Message& m) { return m.set_uint32("S17", 1); }, 0},
        {"label of another message", [](Message& m) { return m.set_uint32("T3", 1); }, 87},
        {"label past the end", [](Message& m) { return m.set_bool("S50", true); }, 87},
        {"malformed label", [](Message& m) { return m.set_bool("S", true); }, 87},
        {"type mismatch", [](Message& m) { return m.set_bool("S17", true); }, 87},
        {"absent value", [](Message& m) { std::uint16_t v; return m.get_uint16("S29", &v); }, 1235},
        {"absent string", [](Message& m) { std::u16string v; return m.get_nts("S30", &v); }, 1235},
        {"string too long", [](Message& m) { return m.set_nts("S1", std::u16string(65535, u'x')); }, 65532},
        {"longest string", [](Message& m) { return m.set_nts("S1", std::u16string(65534, u'x')); }, 0},
        {"scalar cannot be present without value", [](Message& m) { return m.set_present("S7", true); }, 87},
        {"sequence full", [](Message& m) {
             // The early exit returns -2, which differs from the expected -1, so a sequence that
             // fills up too soon is not mistaken for the intended refusal.
             for (int i = 0; i < 255; ++i)
                 if (m.append_uint16("S4", 1) != 0)
                     return -2;
             return m.append_uint16("S4", 1);
         }, 1235},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the code left by the previous row; otherwise a call that fails without setting an
        // error could pass on a stale value.
        platform::set_last_error(0);
        const int rc = row.call(*start);
        if (row.error == 0) {
            EXPECT_EQ(0, rc);
        } else {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(row.error, platform::last_error());
        }
    }
    std::uint32_t kind = 0;
    // The first row's value must have survived the later attempt to set S17 as a boolean, so a
    // refused setter leaves the argument as it was.
    EXPECT_EQ(0, start->get_uint32("S17", &kind));
    EXPECT_EQ(1u, kind);
    EXPECT_FALSE(start->is_present("S4"));  // sequences keep their absent flag
    std::vector<std::uint16_t> ciphers;
    EXPECT_EQ(0, start->get_uint16s("S4", &ciphers));
    // The refused 256th append must not have added anything.
    EXPECT_EQ(255u, ciphers.size());
}

TEST(CatalogueMessage, ResponseEchoesTheRequestAndUnknownIdsAreRefused)
{
    auto request = Message::request(operation::get_result, 5, 17);
    ASSERT_TRUE(request);
    request->set_sequence(42);
    // Sequence, term id and op id are taken from the request, so the answer can be matched to it
    // without the caller copying them.
    auto response = Message::response_to(*request);
    ASSERT_TRUE(response);
    EXPECT_EQ(Kind::response, response->kind());
    EXPECT_EQ(operation::get_result, response->id());
    EXPECT_EQ(42, response->sequence());
    EXPECT_EQ(5, response->term_id());
    EXPECT_EQ(17, response->op_id());
    EXPECT_EQ(2u, response->arg_count());
    // Zero is set explicitly because an unset argument is absent, and reading that fails even
    // though its wire value is zero as well.
    ASSERT_EQ(0, response->set_uint8("OR1", 0));
    ASSERT_EQ(0, response->set_uint16("OR2", 0));

    Received received = through_socket(*response, Peer::client);
    ASSERT_TRUE(received);
    // Starting at 1 shows that the getters really store the zero.
    std::uint8_t kind = 1;
    std::uint16_t reason = 1;
    EXPECT_EQ(0, received.message->get_uint8("OR1", &kind));
    EXPECT_EQ(0, received.message->get_uint16("OR2", &reason));
    EXPECT_EQ(0, kind);
    EXPECT_EQ(0, reason);

    // An unknown id gives a null message and an error code, so callers must check the pointer
    // before using it.
    EXPECT_FALSE(Message::request(0x01060000));
    EXPECT_EQ(87u, platform::last_error());
}

}  // namespace

namespace {

TEST(CatalogueTrace, AFailedDecodeLeavesOneErrorAndATraceLinePerLevel)
{
    auto known_host = sample(term::confirm::ctcf_known_host, Kind::request);
    const bytes wire = encoded(*known_host);
    // Half of the message cuts the input well after the header, so the failure happens inside the
    // command's own argument decoder.
    codec_test::memory_channel channel(bytes(wire.begin(), wire.begin() + wire.size() / 2));
    std::vector<codec_test::trace_line> lines;
    {
        // The lines are copied out while the recorder is alive, because they are examined after
        // its scope has ended.
        codec_test::trace_recorder recorder;
        EXPECT_FALSE(receive_message(channel.filter, Peer::client));
        lines = recorder.slot(zrptpipc::print_slot_info);
    }
    // Puts tracing back to the silent state that QuietTrace sets for the whole run.
    zrptpipc::trace_switch_off();

    // Each string read traces its first phase (122); the failure itself is
    // the end of the input, then one line per level up to the entry point.
    const std::wstring prefix = codec_test::thread_prefix();
    // Searches from the end for the last line that is not an "ErrorTrace" entry. The entries after
    // it are the levels the error passed through on its way out.
    const auto failure = std::find_if(lines.rbegin(), lines.rend(),
                                      [&](const auto& line) { return line.message != prefix + L"ErrorTrace"; });
    ASSERT_NE(lines.rend(), failure);
    EXPECT_EQ(prefix + L"LastError 32", failure->message);
    // The distance between the reverse iterators is the number of trailing "ErrorTrace" lines: if
    // the last four are such lines, it is 4.
    const std::size_t levels = static_cast<std::size_t>(failure - lines.rbegin());
    EXPECT_GE(levels, 3u);
    bool decoder_seen = false;
    for (auto line = lines.rbegin(); line != failure; ++line)
        decoder_seen = decoder_seen || line->module == L"zrptpipc/cmd/term/confirm/_io";
    EXPECT_TRUE(decoder_seen);
    // Each level adds its line after the one it called, so the entry point is the last.
    EXPECT_EQ(L"zrptpipc/_impl/cmd/_io", lines.back().module);
}

}  // namespace
