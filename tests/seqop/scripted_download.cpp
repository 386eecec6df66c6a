// The transfer request a download operation puts on the wire, decoded by the
// proxy client's scripted peer: every argument the request may carry, for a
// first run and for a resume from a record file.
#include "fs/VtfsZrpFileSystem.h"
#include "seqop/VtdlDownloadOperation.h"
#include "support_client_fixture.h"
#include "zrptpipc/cmd/catalogue.h"

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace zrptest;

namespace {

constexpr std::uint32_t kOperationCompleted = 0x04080000;

using Strings = std::vector<std::u16string>;
// No value: the argument is absent.
using Value = std::optional<std::variant<bool, std::uint16_t, std::uint32_t, std::u16string, Strings>>;

// What one argument must hold in each run. The test picks the column through a pointer to member,
// so both runs share one loop; an empty Value demands that the argument be missing.
struct Row {
    const char* argument;
    Value first_run;
    Value resume;
};

const QString kRecord = QStringLiteral("/home/u/Downloads/.vtdl/r1.rec");

// One row per argument of the transfer request, and the setup arguments the
// request shares with every operation.
const std::vector<Row>& rows()
{
    // The C++ type of a cell selects the getter in read(): std::uint16_t{2222} is fetched with
    // get_uint16, std::uint32_t{22} with get_uint32, so a cell must have the argument's own type.
    // The columns differ in T20 and T19 only, which are absent in the first run and hold the
    // record path and true in the resume.
    static const std::vector<Row> table = {
        {"T30", u"files.example.com", u"files.example.com"},
        {"T31", std::uint16_t{2222}, std::uint16_t{2222}},
        {"T29", u"/home/u/Downloads", u"/home/u/Downloads"},
        {"T32", Strings{u"trip", u"notes.txt", u"photos"}, Strings{u"trip", u"notes.txt", u"photos"}},
        {"T125", true, true},
        {"T6", true, true},
        {"T12", false, false},
        {"T8", true, true},
        {"T7", true, true},
        {"T11", true, true},
        {"T9", false, false},
        {"T126", false, false},
        {"T127", false, false},
        {"T128", true, true},
        {"T129", true, true},
        {"T130", true, true},
        {"T133", std::nullopt, std::nullopt},
        {"T140", false, false},
        {"T138", std::nullopt, std::nullopt},
        {"T3", std::uint32_t{22}, std::uint32_t{22}},
        {"T13", false, false},
        {"T14", false, false},
        {"T2", std::uint32_t{12}, std::uint32_t{12}},
        {"T22", false, false},
        {"T20", std::nullopt, kRecord.toStdU16String()},
        {"T19", std::nullopt, true},
        {"T124", false, false},
        {"T25", false, false},
        {"O15", true, true},
        {"O16", std::nullopt, std::nullopt},
        {"O18", std::nullopt, std::nullopt},
        {"O23", std::nullopt, std::nullopt},
        {"O30", false, false},
    };
    return table;
}

// The value of `name` read as the type the row expects.
Value read(const Message& m, const char* name, const Value& like)
{
    if (!m.is_present(name))
        return std::nullopt;
    // With no expected value there is no type to read by. show() turns this into "true" against
    // the expected "absent", so the row fails.
    if (!like)
        return true;  // present, whatever it holds: differs from an absent row
    // Visits the expected value just for its type: for T31 it holds a std::uint16_t, so T is that
    // type and get_uint16 fills `value`, which starts at zero.
    return std::visit(
        [&](const auto& expected) -> Value {
            using T = std::decay_t<decltype(expected)>;
            T value{};
            if constexpr (std::is_same_v<T, bool>)
                m.get_bool(name, &value);
            else if constexpr (std::is_same_v<T, std::uint16_t>)
                m.get_uint16(name, &value);
            else if constexpr (std::is_same_v<T, std::uint32_t>)
                m.get_uint32(name, &value);
            else if constexpr (std::is_same_v<T, std::u16string>)
                m.get_nts(name, &value);
            else
                m.get_strings(name, &value);
            return value;
        },
        *like);
}

std::string show(const Value& value)
{
    // The test compares these texts rather than the values, so a mismatch prints readably. Strings
    // are quoted and lists bracketed: T32 gives [trip,notes.txt,photos], T31 gives 2222.
    if (!value)
        return "absent";
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::u16string>)
                return '"' + narrow(v) + '"';
            else if constexpr (std::is_same_v<T, Strings>) {
                std::string text;
                for (const std::u16string& s : v)
                    text += (text.empty() ? "" : ",") + narrow(s);
                return "[" + text + "]";
            } else
                return std::to_string(v);
        },
        *value);
}

// Drives a download operation against the scripted peer and hands back the request that the peer
// recorded.
class ScriptedDownload : public ScriptedClient {
protected:
    void SetUp() override
    {
        // The transfer ends completed at once.
        peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
            // The answer to the start request goes out before the status message, which takes its
            // ids from that same request.
            p.respond(m);
            p.send_u32(m.term_id(), m.op_id(), kOperationCompleted);
        });
        bring_up_connected();
        // The client moves into the facade here, so the fixture's own pointer is null from now on.
        facade = std::make_unique<fs::VtfsZrpFileSystem>(std::move(client), &conf);
    }

    void TearDown() override
    {
        // The facade owns the client and was given the address of `conf`, so it goes first; the
        // base teardown then finds an empty client pointer.
        facade.reset();
        ScriptedClient::TearDown();
    }

    // Runs one download of three items and returns its transfer request.
    const Message* download(const QString& record_path)
    {
        VtdlDownloadOperation op(facade.get(), nullptr);
        for (const char* source : {"trip", "notes.txt", "photos"})
            op.add_source(QString::fromLatin1(source));
        op.set_destination(QStringLiteral("/home/u/Downloads"));
        op.set_record_path(record_path);
        int performed = 0, completed = 0;
        // Nothing else in the test calls onFinished(), so this handler does. Direct connections
        // run inside the emit, so the lambdas need no event loop to be called.
        QObject::connect(&op, &VtdlDownloadOperation::downloadPerformed, &op,
                         [&](VtdlDownloadOperation* o) {
                             ++performed;
                             o->onFinished();
                         },
                         Qt::DirectConnection);
        QObject::connect(&op, &VtdlDownloadOperation::completed, &op, [&] { ++completed; },
                         Qt::DirectConnection);
        // The peer keeps its messages for the whole test, so the resume run starts at 1 and must
        // end at 2.
        const std::size_t before = peer.count(cmd::operation::create::transfer);
        op.exec();
        EXPECT_EQ(performed, 1);
        EXPECT_EQ(completed, 1);
        // All sources travel in one transfer.
        EXPECT_EQ(peer.count(cmd::operation::create::transfer), before + 1);
        return peer.last(cmd::operation::create::transfer);
    }

    std::unique_ptr<fs::VtfsZrpFileSystem> facade;
};

}  // namespace

// Makes two checks per run: the value of each row, then the set of argument names, which catches
// an argument that has no row in the table.
TEST_F(ScriptedDownload, TransferRequestCarriesEveryArgumentOfTheDownloadOptions)
{
    struct Run {
        const char* name;
        QString record_path;
        Value Row::*column;
    };
    const Run runs[] = {{"first run", QString(), &Row::first_run}, {"resume", kRecord, &Row::resume}};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const Message* request = download(run.record_path);
        // A fatal check, since the loop below dereferences the pointer.
        ASSERT_NE(request, nullptr);
        std::set<std::string> expected_present;
        for (const Row& row : rows()) {
            const Value& expected = row.*run.column;
            EXPECT_EQ(show(read(*request, row.argument, expected)), show(expected)) << row.argument;
            if (expected)
                expected_present.insert(row.argument);
        }
        // Nothing else is sent.
        std::set<std::string> present;
        // The specs give prefix and number apart, so the name is joined again to match the table,
        // as T and 30 make "T30".
        for (const zrptpipc::cmd::ArgSpec& spec : request->arg_specs()) {
            const std::string name = std::string(spec.prefix) + std::to_string(spec.number);
            if (request->is_present(name))
                present.insert(name);
        }
        EXPECT_EQ(present, expected_present);
    }
}
