// The command catalogue: every process, terminal and operation command with
// its id, the peer that sends the request, and the arguments of request and
// response in wire order. Encoders and decoders walk these lists, so a
// message is never written out field by field.
//
// Argument lists are written as runs of numbered arguments of one type
// ("T4-T19 bool") and expanded at compile time into one entry per argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "zrptpipc/codes.h"

namespace zrptpipc::cmd {

// Type ids of the data arguments. The last two are not data arguments: they
// stand for the body of a transfer create request / response nested in `rop`.
enum class ArgType : std::uint32_t {
    // Each value is the type id itself, so a table entry's type can be compared with the type_id
    // in a record's head without a mapping.
    boolean = type_id_bool,
    uint8 = type_id_uint8,
    uint16 = type_id_uint16,
    uint32 = type_id_uint32,
    uint64 = type_id_uint64,
    nts = type_id_nts,
    tm = type_id_tm,
    seq_uint16 = type_id_seq_uint16,
    seq_nts = type_id_seq_nts,
    nseq_nts = type_id_nseq_nts,
    // Each is used once: embedded_request for RP2 and embedded_response for RPR2. Code that walks
    // a list must handle them before treating a type as a record's type id.
    embedded_request = 0xFF000001,
    embedded_response = 0xFF000002,
};

// Who sends a command's request; the other peer sends its response.
enum class Peer : std::uint8_t { client, proxy };

// Frame kinds.
enum class Kind : std::uint8_t { request = 1, response = 2, data = 3 };

// One argument: its label ("S" and 17 for S17) and type.
struct ArgSpec {
    // Prefixes in the tables are string literals, so the view stays valid for the whole run and
    // entries can be copied freely.
    std::string_view prefix;
    std::uint16_t number = 0;
    // The defaults let expand create a whole array of entries before filling it.
    ArgType type = ArgType::boolean;
};

// A row of an argument table: arguments first..last of one type.
struct ArgRun {
    // Both ends are inclusive and must not be reversed. {"T", 4, 19} covers 16 arguments, and a
    // single one has first equal to last, as in {"P", 1, 1}. A prefix takes several runs when its
    // types change along the way.
    std::string_view prefix;
    std::uint16_t first;
    std::uint16_t last;
    ArgType type;
};

// Pairs an id with its argument lists. The spans own nothing; in kCommands they refer to the
// constexpr arrays in detail, which last for the whole run, and an empty span means that direction
// carries no arguments. Only the confirm commands and rop fill both lists.
struct CommandSpec {
    std::uint32_t id;
    std::string_view path;  // also the trace module path
    // Proxy for the seven confirm commands and client for the rest, on_abort included.
    Peer requester;
    std::span<const ArgSpec> request;
    std::span<const ArgSpec> response;
};

namespace detail {

// Adds last - first + 1 over the runs, so kProcBeginRuns gives 1 + 1 + 1 + 1 + 1 + 3 + 1 = 9.
// expand needs the total as a constant before it can declare its array.
template <std::size_t N>
consteval std::size_t run_total(const std::array<ArgRun, N>& runs)
{
    std::size_t n = 0;
    for (const ArgRun& r : runs)
        n += r.last - r.first + 1u;
    return n;
}

// Every list numbers each prefix 1, 2, 3, ... without gaps, in wire order.
template <std::size_t N>
consteval bool well_numbered(const std::array<ArgSpec, N>& args)
{
    for (std::size_t i = 0; i < N; ++i) {
        // previous ends as the number of the nearest earlier entry with the same prefix, or 0 if
        // there is none, so each prefix must start at 1. For O30 followed by T1 the search finds
        // no earlier T and 1 passes; P1, P2, P4 fails at P4 because 4 is not 2 + 1. A repeated
        // number fails the same way.
        std::uint16_t previous = 0;
        for (std::size_t j = 0; j < i; ++j)
            if (args[j].prefix == args[i].prefix)
                previous = args[j].number;
        if (args[i].number != previous + 1)
            return false;
    }
    return true;
}

// Turns one or more run tables into one flat array with an entry per argument. The tables are
// template parameters by reference, so their contents are constants here and the result's length
// can be part of its type.
template <const auto&... Runs>
consteval auto expand()
{
    // The 0 is the start value of the fold; for kCreateCommonRuns and kTransferRuns the sum is 30
    // + 143 = 173.
    constexpr std::size_t n = (run_total(Runs) + ... + 0);
    std::array<ArgSpec, n> out{};
    std::size_t i = 0;
    // i is shared by all the calls, so each table continues where the one before it stopped. k is
    // wider than last, so even a run ending at 65535 would leave the loop.
    auto append = [&](const auto& runs) {
        for (const ArgRun& r : runs)
            for (unsigned k = r.first; k <= r.last; ++k)
                out[i++] = ArgSpec{r.prefix, static_cast<std::uint16_t>(k), r.type};
    };
    (append(Runs), ...);
    // The comma fold ran the tables from left to right, so the order of the template arguments is
    // the order on the wire.
    return out;
}

using T = ArgType;

// ---- process -------------------------------------------------------------
inline constexpr auto kProcBeginRuns = std::to_array<ArgRun>({
    {"P", 1, 1, T::nts}, {"P", 2, 2, T::uint32}, {"P", 3, 3, T::uint64}, {"P", 4, 4, T::uint32},
    {"P", 5, 5, T::nts}, {"P", 6, 8, T::boolean}, {"P", 9, 9, T::uint32},
});

// ---- terminal --------------------------------------------------------------
inline constexpr auto kTermCreateRuns = std::to_array<ArgRun>({{"TC", 1, 2, T::nts}, {"TC", 3, 4, T::boolean}});
// KH6, optional: the fingerprint accepted before, with a changed key.
inline constexpr auto kKnownHostRuns =
    std::to_array<ArgRun>({{"KH", 1, 3, T::nts}, {"KH", 4, 5, T::boolean}, {"KH", 6, 6, T::nts}});
// This and the other tables whose names end in AnswerRuns describe responses; the direction is
// fixed only by the CommandSpec column a list is put in.
inline constexpr auto kKnownHostAnswerRuns = std::to_array<ArgRun>({{"KHR", 1, 1, T::boolean}});
inline constexpr auto kUserRuns = std::to_array<ArgRun>({{"U", 1, 1, T::nts}});
inline constexpr auto kUserAnswerRuns = std::to_array<ArgRun>({{"UR", 1, 1, T::nts}});
inline constexpr auto kPassphraseRuns = std::to_array<ArgRun>({{"PP", 1, 4, T::nts}});
inline constexpr auto kPassphraseAnswerRuns = std::to_array<ArgRun>({{"PPR", 1, 1, T::nts}});
// 24 runs expand to 49 arguments, and argument n lands at index n - 1, so S17 is entry 16 and S44,
// the first string sequence, is entry 43. Inserting an argument in the middle shifts the number
// and index of the later ones and so changes the message for both peers.
inline constexpr auto kConnectStartRuns = std::to_array<ArgRun>({
    {"S", 1, 1, T::nts},        {"S", 2, 2, T::uint16},     {"S", 3, 5, T::seq_uint16},
    {"S", 6, 6, T::uint32},     {"S", 7, 9, T::boolean},    {"S", 10, 10, T::uint32},
    {"S", 11, 16, T::boolean},  {"S", 17, 17, T::uint32},   {"S", 18, 20, T::boolean},
    {"S", 21, 21, T::uint32},   {"S", 22, 26, T::nts},      {"S", 27, 28, T::boolean},
    {"S", 29, 29, T::uint16},   {"S", 30, 30, T::nts},      {"S", 31, 32, T::uint64},
    {"S", 33, 33, T::uint32},   {"S", 34, 37, T::boolean},  {"S", 38, 39, T::nts},
    {"S", 40, 43, T::boolean},  {"S", 44, 44, T::seq_nts},  {"S", 45, 45, T::boolean},
    {"S", 46, 46, T::seq_nts},  {"S", 47, 48, T::uint64},   {"S", 49, 49, T::uint32},
});
inline constexpr auto kConnectIsWorkingAnswerRuns = std::to_array<ArgRun>({{"SW", 1, 1, T::boolean}});
// A connection result is one uint16, while an operation result below has a uint8 before its
// uint16.
inline constexpr auto kConnectResultAnswerRuns = std::to_array<ArgRun>({{"SR", 1, 1, T::uint16}});
inline constexpr auto kBwLimitRuns = std::to_array<ArgRun>({{"BW", 1, 2, T::uint64}});
inline constexpr auto kTermIsWorkingAnswerRuns = std::to_array<ArgRun>({{"TW", 1, 1, T::boolean}});
// Same shape as the table below; the operation family's two abort tables add a boolean.
inline constexpr auto kTermAbortRuns = std::to_array<ArgRun>({{"TA", 1, 1, T::uint16}});
inline constexpr auto kTermOnAbortRuns = std::to_array<ArgRun>({{"TOA", 1, 1, T::uint16}});


// ---- operation ---------------------------------------------------------------
// The block every operation create request starts with.
inline constexpr auto kCreateCommonRuns = std::to_array<ArgRun>({
    {"O", 1, 7, T::uint64},    {"O", 8, 8, T::uint32},    {"O", 9, 9, T::boolean},
    {"O", 10, 11, T::uint32},  {"O", 12, 12, T::boolean}, {"O", 13, 13, T::uint32},
    {"O", 14, 14, T::uint64},  {"O", 15, 17, T::boolean}, {"O", 18, 19, T::nts},
    {"O", 20, 21, T::uint16},  {"O", 22, 23, T::nts},     {"O", 24, 24, T::uint64},
    {"O", 25, 27, T::boolean}, {"O", 28, 28, T::uint32},  {"O", 29, 29, T::tm},
    {"O", 30, 30, T::boolean},
});
// Follows the 30 common entries, so argument n is at index 29 + n in the create request: T1 at 30,
// T32 at 61 and T143 at 172. A run has to be split when one argument inside it changes type, and
// the numbers must still go up without a gap across the split.
inline constexpr auto kTransferRuns = std::to_array<ArgRun>({
    {"T", 1, 3, T::uint32},      {"T", 4, 19, T::boolean},    {"T", 20, 20, T::nts},
    {"T", 21, 26, T::boolean},   {"T", 27, 27, T::nts},       {"T", 28, 28, T::uint16},
    {"T", 29, 30, T::nts},       {"T", 31, 31, T::uint16},    {"T", 32, 32, T::nseq_nts},
    {"T", 33, 36, T::boolean},   {"T", 37, 39, T::nts},       {"T", 40, 42, T::boolean},
    {"T", 43, 43, T::nts},       {"T", 44, 56, T::boolean},   {"T", 57, 58, T::uint64},
    {"T", 59, 66, T::boolean},   {"T", 67, 67, T::uint32},    {"T", 68, 68, T::nseq_nts},
    {"T", 69, 76, T::boolean},   {"T", 77, 77, T::nts},       {"T", 78, 78, T::boolean},
    {"T", 79, 80, T::nts},       {"T", 81, 82, T::boolean},   {"T", 83, 83, T::nts},
    {"T", 84, 88, T::boolean},   {"T", 89, 89, T::nts},       {"T", 90, 108, T::boolean},
    {"T", 109, 112, T::uint32},  {"T", 113, 113, T::nts},     {"T", 114, 117, T::boolean},
    {"T", 118, 119, T::uint32},  {"T", 120, 123, T::nts},     {"T", 124, 130, T::boolean},
    {"T", 131, 132, T::uint32},  {"T", 133, 133, T::uint64},  {"T", 134, 135, T::uint32},
    {"T", 136, 136, T::uint64},  {"T", 137, 137, T::uint32},  {"T", 138, 138, T::uint64},
    {"T", 139, 139, T::uint32},  {"T", 140, 143, T::boolean},
});
inline constexpr auto kRemoveRuns = std::to_array<ArgRun>({{"RM", 1, 5, T::boolean}, {"RM", 6, 6, T::nseq_nts}});
inline constexpr auto kListRawRuns =
    std::to_array<ArgRun>({{"L", 1, 1, T::boolean}, {"L", 2, 2, T::nts}, {"L", 3, 3, T::nseq_nts}});
inline constexpr auto kMkdRuns = std::to_array<ArgRun>({{"MK", 1, 1, T::boolean}, {"MK", 2, 2, T::nseq_nts}});
inline constexpr auto kPwdRuns = std::to_array<ArgRun>({{"PW", 1, 2, T::boolean}});
inline constexpr auto kCwdRuns = std::to_array<ArgRun>({{"CW", 1, 1, T::nts}});
inline constexpr auto kRenameRuns = std::to_array<ArgRun>(
    {{"RN", 1, 3, T::boolean}, {"RN", 4, 4, T::nts}, {"RN", 5, 5, T::nseq_nts}});
// The sequence LN7 is not the last argument here: LN8 to LN10 follow it, so a reader has to
// consume it whole to reach them.
inline constexpr auto kLinkRuns = std::to_array<ArgRun>({
    {"LN", 1, 6, T::boolean}, {"LN", 7, 7, T::nseq_nts}, {"LN", 8, 8, T::nts}, {"LN", 9, 10, T::boolean},
});
// 9 + 3 + 4 + 2 + 2 + 1 gives 21 entries, which an assertion below checks together with the common
// block.
inline constexpr auto kChattrRuns = std::to_array<ArgRun>({
    {"CH", 1, 9, T::boolean},   {"CH", 10, 12, T::uint32}, {"CH", 13, 16, T::boolean},
    {"CH", 17, 18, T::uint32},  {"CH", 19, 20, T::nts},    {"CH", 21, 21, T::nseq_nts},
});
// RP2 counts as one entry although it stands for a nested message body, so the whole request has
// 32 entries and RP2 is at index 31.
inline constexpr auto kRopRuns =
    std::to_array<ArgRun>({{"RP", 1, 1, T::boolean}, {"RP", 2, 2, T::embedded_request}});
// The only answer list among the create commands. RPR1 comes before the nested body on the wire.
inline constexpr auto kRopAnswerRuns =
    std::to_array<ArgRun>({{"RPR", 1, 1, T::boolean}, {"RPR", 2, 2, T::embedded_response}});
inline constexpr auto kInitiatorRuns = std::to_array<ArgRun>(
    {{"CI", 1, 2, T::nts}, {"CI", 3, 4, T::uint64}, {"CI", 5, 6, T::tm}});
inline constexpr auto kInitiatorAnswerRuns = std::to_array<ArgRun>({{"CIA", 1, 2, T::boolean}});
// Same types in the same places as CI1 to CI6, under a prefix of its own, so labels stay distinct
// between the two commands.
inline constexpr auto kResponderRuns = std::to_array<ArgRun>(
    {{"CR", 1, 2, T::nts}, {"CR", 3, 4, T::uint64}, {"CR", 5, 6, T::tm}});
inline constexpr auto kResponderAnswerRuns = std::to_array<ArgRun>({{"CRA", 1, 2, T::boolean}});
// Ten entries from seven runs, as text and number arguments alternate from CIF2 to CIF4. A label
// such as CIF5 doesn't clash with CI5, since find_argument compares the full prefix.
inline constexpr auto kInitiatorFfRuns = std::to_array<ArgRun>({
    {"CIF", 1, 1, T::boolean}, {"CIF", 2, 2, T::nts}, {"CIF", 3, 3, T::uint32}, {"CIF", 4, 4, T::nts},
    {"CIF", 5, 6, T::uint8},   {"CIF", 7, 8, T::uint64}, {"CIF", 9, 10, T::tm},
});
// One boolean, where the CIA and CRA answers have two.
inline constexpr auto kInitiatorFfAnswerRuns = std::to_array<ArgRun>({{"CIFA", 1, 1, T::boolean}});
inline constexpr auto kResponderFfRuns = std::to_array<ArgRun>({
    {"CRF", 1, 1, T::boolean}, {"CRF", 2, 2, T::nts}, {"CRF", 3, 3, T::uint32}, {"CRF", 4, 4, T::nts},
    {"CRF", 5, 6, T::uint8},   {"CRF", 7, 8, T::uint64}, {"CRF", 9, 10, T::tm},
});
inline constexpr auto kResponderFfAnswerRuns = std::to_array<ArgRun>({{"CRFA", 1, 1, T::boolean}});
inline constexpr auto kOpIsWorkingAnswerRuns = std::to_array<ArgRun>({{"OW", 1, 1, T::boolean}});
inline constexpr auto kOpResultAnswerRuns = std::to_array<ArgRun>({{"OR", 1, 1, T::uint8}, {"OR", 2, 2, T::uint16}});
inline constexpr auto kOpAbortRuns = std::to_array<ArgRun>({{"OA", 1, 1, T::uint16}, {"OA", 2, 2, T::boolean}});
inline constexpr auto kOpOnAbortRuns = std::to_array<ArgRun>({{"OOA", 1, 1, T::uint16}, {"OOA", 2, 2, T::boolean}});

// ---- expanded argument lists ----------------------------------------------------
inline constexpr auto kProcBegin = expand<kProcBeginRuns>();
// The lists from here to kOpOnAbort are what kCommands refers to; the run tables serve only to
// build them and for two size checks.
inline constexpr auto kTermCreate = expand<kTermCreateRuns>();
inline constexpr auto kKnownHost = expand<kKnownHostRuns>();
inline constexpr auto kKnownHostAnswer = expand<kKnownHostAnswerRuns>();
inline constexpr auto kUser = expand<kUserRuns>();
inline constexpr auto kUserAnswer = expand<kUserAnswerRuns>();
inline constexpr auto kPassphrase = expand<kPassphraseRuns>();
inline constexpr auto kPassphraseAnswer = expand<kPassphraseAnswerRuns>();
inline constexpr auto kConnectStart = expand<kConnectStartRuns>();
inline constexpr auto kConnectIsWorkingAnswer = expand<kConnectIsWorkingAnswerRuns>();
inline constexpr auto kConnectResultAnswer = expand<kConnectResultAnswerRuns>();
inline constexpr auto kBwLimit = expand<kBwLimitRuns>();
inline constexpr auto kTermIsWorkingAnswer = expand<kTermIsWorkingAnswerRuns>();
inline constexpr auto kTermAbort = expand<kTermAbortRuns>();
inline constexpr auto kTermOnAbort = expand<kTermOnAbortRuns>();
// The common block must be named first, since expand keeps the order: O1 to O30 take indexes 0 to
// 29 in every create list, and the command's own arguments start at 30.
inline constexpr auto kCreateTransfer = expand<kCreateCommonRuns, kTransferRuns>();
inline constexpr auto kCreateRemove = expand<kCreateCommonRuns, kRemoveRuns>();
inline constexpr auto kCreateListRaw = expand<kCreateCommonRuns, kListRawRuns>();
inline constexpr auto kCreateMkd = expand<kCreateCommonRuns, kMkdRuns>();
inline constexpr auto kCreatePwd = expand<kCreateCommonRuns, kPwdRuns>();
inline constexpr auto kCreateCwd = expand<kCreateCommonRuns, kCwdRuns>();
inline constexpr auto kCreateRename = expand<kCreateCommonRuns, kRenameRuns>();
inline constexpr auto kCreateLink = expand<kCreateCommonRuns, kLinkRuns>();
inline constexpr auto kCreateChattr = expand<kCreateCommonRuns, kChattrRuns>();
inline constexpr auto kCreateRop = expand<kCreateCommonRuns, kRopRuns>();
inline constexpr auto kRopAnswer = expand<kRopAnswerRuns>();
inline constexpr auto kInitiator = expand<kInitiatorRuns>();
inline constexpr auto kInitiatorAnswer = expand<kInitiatorAnswerRuns>();
inline constexpr auto kResponder = expand<kResponderRuns>();
inline constexpr auto kResponderAnswer = expand<kResponderAnswerRuns>();
inline constexpr auto kInitiatorFf = expand<kInitiatorFfRuns>();
inline constexpr auto kInitiatorFfAnswer = expand<kInitiatorFfAnswerRuns>();
inline constexpr auto kResponderFf = expand<kResponderFfRuns>();
inline constexpr auto kResponderFfAnswer = expand<kResponderFfAnswerRuns>();
inline constexpr auto kOpIsWorkingAnswer = expand<kOpIsWorkingAnswerRuns>();
inline constexpr auto kOpResultAnswer = expand<kOpResultAnswerRuns>();
inline constexpr auto kOpAbort = expand<kOpAbortRuns>();
inline constexpr auto kOpOnAbort = expand<kOpOnAbortRuns>();

// A size check beside well_numbered catches a run missing at the end, which numbering alone can't
// show: P1 to P8 would still be well numbered.
static_assert(kProcBegin.size() == 9 && well_numbered(kProcBegin));
static_assert(kConnectStart.size() == 49 && well_numbered(kConnectStart));
// The totals are checked per table because kCreateTransfer joins the two, and a split of 31 + 142
// would also give 173.
static_assert(run_total(kCreateCommonRuns) == 30 && run_total(kTransferRuns) == 143);
static_assert(well_numbered(kTermCreate) && well_numbered(kKnownHost) && well_numbered(kKnownHostAnswer));
static_assert(well_numbered(kUser) && well_numbered(kUserAnswer) && well_numbered(kPassphrase));
static_assert(well_numbered(kPassphraseAnswer) && well_numbered(kConnectIsWorkingAnswer) && well_numbered(kConnectResultAnswer));
static_assert(well_numbered(kBwLimit) && well_numbered(kTermIsWorkingAnswer) && well_numbered(kTermAbort));
// Combined lists pass because each prefix is counted on its own: the T numbers start again at 1
// after O30.
static_assert(well_numbered(kTermOnAbort) && well_numbered(kCreateTransfer) && well_numbered(kCreateRemove));
static_assert(well_numbered(kCreateListRaw) && well_numbered(kCreateMkd) && well_numbered(kCreatePwd));
static_assert(well_numbered(kCreateCwd) && well_numbered(kCreateRename) && well_numbered(kCreateLink));
static_assert(well_numbered(kCreateChattr) && well_numbered(kCreateRop) && well_numbered(kRopAnswer));
static_assert(well_numbered(kInitiator) && well_numbered(kInitiatorAnswer) && well_numbered(kResponder));
static_assert(well_numbered(kResponderAnswer) && well_numbered(kInitiatorFfAnswer) && well_numbered(kResponderFfAnswer));
static_assert(well_numbered(kOpIsWorkingAnswer) && well_numbered(kOpResultAnswer) && well_numbered(kOpAbort));
static_assert(well_numbered(kOpOnAbort));
// Fails when either the common block or the command's own table changes length; 51 and 40 entries
// are expected.
static_assert(kCreateChattr.size() == 30 + 21 && kCreateLink.size() == 30 + 10);
static_assert(kInitiatorFf.size() == 10 && well_numbered(kInitiatorFf) && well_numbered(kResponderFf));

}  // namespace detail

// ---- command ids ------------------------------------------------------------------
// Named as the commands' module paths below zrptpipc/cmd/.
namespace proc {
// The top byte is the same throughout a namespace, 03 in proc, 01 in term and 02 in operation; the
// second byte selects the command, the third the sub-command where there is one, and the lowest
// stays 0. 0x01030200 thus reads as term, 03, 02, which is ctco_is_working.
inline constexpr std::uint32_t begin = 0x03010000;
inline constexpr std::uint32_t end = 0x03020000;
}  // namespace proc

namespace term {
inline constexpr std::uint32_t create = 0x01010000;
namespace confirm {
// The confirm ids share 0102 and differ in the third byte. No command has the id 0x01020000, so
// find_command returns null for it.
inline constexpr std::uint32_t ctcf_known_host = 0x01020100;
inline constexpr std::uint32_t ctcf_user = 0x01020200;
inline constexpr std::uint32_t ctcf_passphrase = 0x01020300;
}  // namespace confirm
namespace connect {
inline constexpr std::uint32_t ctco_start = 0x01030100;
inline constexpr std::uint32_t ctco_is_working = 0x01030200;
inline constexpr std::uint32_t ctco_get_result = 0x01030300;
}  // namespace connect
namespace modify {
inline constexpr std::uint32_t ctmd_bwlimit = 0x01040100;
}  // namespace modify
inline constexpr std::uint32_t ct_is_working = 0x01050000;
// close has no counterpart under operation, but abort, on_abort and release have the same second
// byte, 81, 82 and FF, in both families.
inline constexpr std::uint32_t close = 0x017F0000;
inline constexpr std::uint32_t abort = 0x01810000;
inline constexpr std::uint32_t on_abort = 0x01820000;
inline constexpr std::uint32_t release = 0x01FF0000;
}  // namespace term

namespace operation {
namespace create {
inline constexpr std::uint32_t transfer = 0x02010100;
inline constexpr std::uint32_t remove = 0x02010200;
inline constexpr std::uint32_t listraw = 0x02010300;
inline constexpr std::uint32_t mkd = 0x02010400;
inline constexpr std::uint32_t pwd = 0x02010500;
inline constexpr std::uint32_t cwd = 0x02010600;
inline constexpr std::uint32_t rename = 0x02010700;
inline constexpr std::uint32_t link = 0x02010800;
inline constexpr std::uint32_t chattr = 0x02010900;
// The sub-command byte is hexadecimal, so the tenth create command is 0A and not 10.
inline constexpr std::uint32_t rop = 0x02010A00;
}  // namespace create
// Shares its second byte 02 with the confirm ids below and differs from them only in the third
// byte, so a lookup has to compare the whole id and not just family and command byte.
inline constexpr std::uint32_t start = 0x02020000;
namespace confirm {
inline constexpr std::uint32_t cocf_transfer_initiator = 0x02020100;
inline constexpr std::uint32_t cocf_transfer_responder = 0x02020200;
inline constexpr std::uint32_t cocf_transfer_initiator_ff = 0x02020300;
inline constexpr std::uint32_t cocf_transfer_responder_ff = 0x02020400;
}  // namespace confirm
// Second bytes can't be compared across families: is_working is 0x02030000 here, while
// ct_is_working is 0x01050000 under term.
inline constexpr std::uint32_t is_working = 0x02030000;
inline constexpr std::uint32_t shutdown = 0x02040000;
inline constexpr std::uint32_t get_result = 0x02050000;
inline constexpr std::uint32_t abort = 0x02810000;
inline constexpr std::uint32_t on_abort = 0x02820000;
inline constexpr std::uint32_t release = 0x02FF0000;
}  // namespace operation

// ---- the catalogue ------------------------------------------------------------------
inline constexpr std::array<CommandSpec, 36> kCommands{{
    {proc::begin, "zrptpipc/cmd/proc/begin", Peer::client, detail::kProcBegin, {}},
    {proc::end, "zrptpipc/cmd/proc/end", Peer::client, {}, {}},
    {term::create, "zrptpipc/cmd/term/create", Peer::client, detail::kTermCreate, {}},
    {term::confirm::ctcf_known_host, "zrptpipc/cmd/term/confirm/ctcf_known_host", Peer::proxy,
     detail::kKnownHost, detail::kKnownHostAnswer},
    {term::confirm::ctcf_user, "zrptpipc/cmd/term/confirm/ctcf_user", Peer::proxy, detail::kUser,
     detail::kUserAnswer},
    {term::confirm::ctcf_passphrase, "zrptpipc/cmd/term/confirm/ctcf_passphrase", Peer::proxy,
     detail::kPassphrase, detail::kPassphraseAnswer},
    {term::connect::ctco_start, "zrptpipc/cmd/term/connect/ctco_start", Peer::client, detail::kConnectStart, {}},
    {term::connect::ctco_is_working, "zrptpipc/cmd/term/connect/ctco_is_working", Peer::client, {},
     detail::kConnectIsWorkingAnswer},
    {term::connect::ctco_get_result, "zrptpipc/cmd/term/connect/ctco_get_result", Peer::client, {},
     detail::kConnectResultAnswer},
    {term::modify::ctmd_bwlimit, "zrptpipc/cmd/term/modify/ctmd_bwlimit", Peer::client, detail::kBwLimit, {}},
    {term::ct_is_working, "zrptpipc/cmd/term/ct_is_working", Peer::client, {}, detail::kTermIsWorkingAnswer},
    {term::close, "zrptpipc/cmd/term/close", Peer::client, {}, {}},
    {term::abort, "zrptpipc/cmd/term/abort", Peer::client, detail::kTermAbort, {}},
    {term::on_abort, "zrptpipc/cmd/term/on_abort", Peer::client, detail::kTermOnAbort, {}},
    {term::release, "zrptpipc/cmd/term/release", Peer::client, {}, {}},
    {operation::create::transfer, "zrptpipc/cmd/operation/create/transfer", Peer::client,
     detail::kCreateTransfer, {}},
    {operation::create::remove, "zrptpipc/cmd/operation/create/remove", Peer::client, detail::kCreateRemove, {}},
    {operation::create::listraw, "zrptpipc/cmd/operation/create/listraw", Peer::client, detail::kCreateListRaw,
     {}},
    {operation::create::mkd, "zrptpipc/cmd/operation/create/mkd", Peer::client, detail::kCreateMkd, {}},
    {operation::create::pwd, "zrptpipc/cmd/operation/create/pwd", Peer::client, detail::kCreatePwd, {}},
    {operation::create::cwd, "zrptpipc/cmd/operation/create/cwd", Peer::client, detail::kCreateCwd, {}},
    {operation::create::rename, "zrptpipc/cmd/operation/create/rename", Peer::client, detail::kCreateRename, {}},
    {operation::create::link, "zrptpipc/cmd/operation/create/link", Peer::client, detail::kCreateLink, {}},
    {operation::create::chattr, "zrptpipc/cmd/operation/create/chattr", Peer::client, detail::kCreateChattr, {}},
    {operation::create::rop, "zrptpipc/cmd/operation/create/rop", Peer::client, detail::kCreateRop,
     detail::kRopAnswer},
    {operation::start, "zrptpipc/cmd/operation/start", Peer::client, {}, {}},
    {operation::confirm::cocf_transfer_initiator, "zrptpipc/cmd/operation/confirm/cocf_transfer_initiator",
     Peer::proxy, detail::kInitiator, detail::kInitiatorAnswer},
    {operation::confirm::cocf_transfer_responder, "zrptpipc/cmd/operation/confirm/cocf_transfer_responder",
     Peer::proxy, detail::kResponder, detail::kResponderAnswer},
    {operation::confirm::cocf_transfer_initiator_ff, "zrptpipc/cmd/operation/confirm/cocf_transfer_initiator_ff",
     Peer::proxy, detail::kInitiatorFf, detail::kInitiatorFfAnswer},
    {operation::confirm::cocf_transfer_responder_ff, "zrptpipc/cmd/operation/confirm/cocf_transfer_responder_ff",
     Peer::proxy, detail::kResponderFf, detail::kResponderFfAnswer},
    {operation::is_working, "zrptpipc/cmd/operation/is_working", Peer::client, {}, detail::kOpIsWorkingAnswer},
    {operation::shutdown, "zrptpipc/cmd/operation/shutdown", Peer::client, {}, {}},
    {operation::get_result, "zrptpipc/cmd/operation/get_result", Peer::client, {}, detail::kOpResultAnswer},
    {operation::abort, "zrptpipc/cmd/operation/abort", Peer::client, detail::kOpAbort, {}},
    {operation::on_abort, "zrptpipc/cmd/operation/on_abort", Peer::client, detail::kOpOnAbort, {}},
    {operation::release, "zrptpipc/cmd/operation/release", Peer::client, {}, {}},
}};

// The command with this id, or null.
const CommandSpec* find_command(std::uint32_t id) noexcept;

// Chooses the command of a received header: 0 and the command, 65535 for an
// unknown family, 87 for an unknown command or sub-command byte. The family
// helpers carry no term id (process), the term id (terminal) or term id and op
// id (operation) after the header.
int select_command(std::uint32_t id, const CommandSpec*& out) noexcept;

// Family fields after the header: 0, 1 (term id) or 2 (term id, op id).
constexpr int family_field_count(std::uint32_t id)
{
    // An unknown family also falls to the default and gives 0, so this can't tell it from a
    // process command; select_command makes that check. Reading the wrong number of fields would
    // put the argument list that follows out of step.
    switch (family_of(id)) {
    case family_term: return 1;
    case family_operation: return 2;
    default: return 0;
    }
}

// The arguments of one direction of a command.
constexpr std::span<const ArgSpec> arguments(const CommandSpec& spec, Kind kind)
{
    // An empty span is a normal result and means there is nothing to walk. A kind other than
    // request gets the response list, Kind::data included.
    return kind == Kind::request ? spec.request : spec.response;
}

// Index of the argument labelled `name` ("S17", "T20") in `args`, or -1.
int find_argument(std::span<const ArgSpec> args, std::string_view name) noexcept;

}  // namespace zrptpipc::cmd
