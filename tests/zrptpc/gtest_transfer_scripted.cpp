// The transfer operation against the scripted peer: its create request,
// notification decoding, the event pump, the stop request and confirmations.
#include "fs/base/VtfsZrpTransferOptions.h"
#include "support_client_fixture.h"
#include "zrptpc/ZrpTerminalProxyClientHandler.h"
#include "zrptpc/ZrpTerminalProxyClientTransfer.h"

#include <chrono>
#include <thread>

using namespace zrptest;
using zrptpc::ZrpTerminalProxyClientTransfer;
namespace code = zrptpc::code;
using Clock = std::chrono::steady_clock;

namespace {

// Runs a transfer operation against a fake proxy and checks what it sends, how it decodes
// notifications and when it reports its end. A notification starts with a uint32 that opens an
// event, and later values complete it. Complete events wait in a queue until pump_evt passes them
// to the recording handler or sets one of three outputs. Questions from the proxy use the same
// queue, so they are answered only when the test pumps or releases the transfer. Some tests script
// the peer's replies, and others call the notify methods directly to control exactly what is
// queued. The usual order is connect, create, start where needed, pump, release.
long elapsed_ms(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The result of get_bool is ignored, so false can also mean that the field is missing. Where the
// difference matters, the caller checks is_present as well.
bool flag(const Message& m, const char* name)
{
    bool v = false;
    m.get_bool(name, &v);
    return v;
}

// Bit 8 is the base of every transfer here. The rows of the create test add their bits to it
// instead of starting from zero.
fs::VtfsZrpTransferOptions download_options()
{
    fs::VtfsZrpTransferOptions options;
    options.add_flags(8);
    return options;
}

class TransferTest : public ScriptedClient {
protected:
    ZrpTerminalProxyClientTransfer* create(const fs::VtfsZrpTransferOptions& options = download_options(),
                                           bool windows = false)
    {
        // The length 10 covers "b.txt", the zero character and "junk" (5 + 1 + 4). Without it the
        // string would end at the zero, and the test could not show that the request carries only
        // "b.txt".
        return client->create_cp2local_op({u"trip", std::u16string(u"b.txt\0junk", 10)}, u"/home/u/Downloads",
                                          options, &recorder, windows);
    }
    // Pumps until one output is set or the time is up.
    void pump_until_output(ZrpTerminalProxyClientTransfer* transfer, int timeout_ms = 3000)
    {
        const auto start = Clock::now();
        // The time is looked at only between pumps, and one pump may wait for the next idle step,
        // so the limit can be overrun by that much.
        while (!completed && !failed && !aborted && elapsed_ms(start) < timeout_ms)
            transfer->pump_evt(completed, failed, aborted);
    }
    // Keeps pumping after an output is set, which lets a test show that later steps change nothing
    // or add something.
    void pump_for(ZrpTerminalProxyClientTransfer* transfer, int ms)
    {
        const auto start = Clock::now();
        while (elapsed_ms(start) < ms)
            transfer->pump_evt(completed, failed, aborted);
    }

    // The transfer gets a plain pointer to this recorder. As a fixture member it outlives every
    // pump and release in the test body.
    RecordingTransferHandler recorder;
    bool completed = false, failed = false, aborted = false;
};

}  // namespace

// Each row changes the base options, creates a transfer and checks the request that reached the
// peer. All rows share one connection, so each transfer is released before the next is created.
TEST_F(TransferTest, CreateRequestArgumentsFromTheOptions)
{
    struct Row {
        const char* name;
        std::function<void(fs::VtfsZrpTransferOptions&)> set;
        bool windows;
        std::function<void(const Message&)> check;
    };
    const Row rows[] = {
        {"download", [](fs::VtfsZrpTransferOptions&) {}, false,
         [](const Message& m) {
             // The next three lists tell apart fields sent as true, fields sent as false and
             // fields left out. An off field must be present, so is_present is tested along with
             // its value.
             for (const char* on : {"T125", "T6", "T7", "T8", "T11", "T128", "T129", "T130", "O15"})
                 EXPECT_TRUE(flag(m, on)) << on;
             for (const char* off : {"T12", "T13", "T14", "T124", "T25", "T126", "T127", "T140", "T9", "T22", "O30"})
                 EXPECT_TRUE(m.is_present(off) && !flag(m, off)) << off;
             for (const char* absent : {"T19", "T20", "T133", "T138", "T1", "T143", "O16", "O18", "O23", "O1"})
                 EXPECT_FALSE(m.is_present(absent)) << absent;
             std::uint32_t t2 = 0, t3 = 0;
             m.get_uint32("T2", &t2);
             m.get_uint32("T3", &t3);
             EXPECT_EQ(t2, 12u);
             EXPECT_EQ(t3, 22u);
             std::u16string host, destination;
             m.get_nts("T30", &host);
             m.get_nts("T29", &destination);
             EXPECT_EQ(host, u"files.example.com");
             EXPECT_EQ(destination, u"/home/u/Downloads");
             std::uint16_t port = 0;
             m.get_uint16("T31", &port);
             EXPECT_EQ(port, 2222);
             std::vector<std::u16string> sources;
             m.get_strings("T32", &sources);
             // The second name was cut at its zero character.
             EXPECT_EQ(sources, (std::vector<std::u16string>{u"trip", u"b.txt"}));
         }},
        {"windows server", [](fs::VtfsZrpTransferOptions&) {}, true,
         [](const Message& m) {
             // Compared with the first row, the Windows argument turns T7 and T8 off and leaves
             // T11 on.
             EXPECT_FALSE(flag(m, "T7"));
             EXPECT_FALSE(flag(m, "T8"));
             EXPECT_TRUE(flag(m, "T11"));
         }},
        {"mirror bits and values",
         [](fs::VtfsZrpTransferOptions& o) {
             // The added bits sum to 341, and with the base bit 8 the flags are 349.
             o.add_flags(16 | 1 | 4 | 64 | 256);
             o.add_mode_flags(4 | 1 | 8);
             // Zero is a real value here and must be sent. The check starts its variable at 9, so
             // reading 0 proves that T133 was in the request; the first row expects no such field.
             o.value_3 = 0;
             o.value_4 = 77;
             o.resume_info_path = u"/rec/a.rec";
         },
         false,
         [](const Message& m) {
             EXPECT_TRUE(flag(m, "T12"));
             EXPECT_FALSE(flag(m, "T11"));
             EXPECT_FALSE(flag(m, "T8"));
             EXPECT_FALSE(flag(m, "T130"));
             EXPECT_TRUE(flag(m, "T126"));
             EXPECT_FALSE(flag(m, "T127"));
             EXPECT_TRUE(flag(m, "T140"));
             EXPECT_TRUE(flag(m, "T124"));
             EXPECT_TRUE(flag(m, "T13"));
             EXPECT_FALSE(flag(m, "T14"));
             EXPECT_TRUE(flag(m, "T25"));
             std::uint32_t t2 = 0;
             m.get_uint32("T2", &t2);
             EXPECT_EQ(t2, 11u);
             std::uint64_t v3 = 9, v4 = 0;
             m.get_uint64("T133", &v3);
             m.get_uint64("T138", &v4);
             EXPECT_EQ(v3, 0u);
             EXPECT_EQ(v4, 77u);
             std::u16string record;
             m.get_nts("T20", &record);
             EXPECT_EQ(record, u"/rec/a.rec");
             // T19 and T20 go together: both are absent without a resume path, and here one is
             // true and the other holds the path.
             EXPECT_TRUE(flag(m, "T19"));
         }},
        {"atomic-like saving",
         [](fs::VtfsZrpTransferOptions& o) {
             // Adding bit 2 brings in the O16 to O25 fields, of which the first row expects O16,
             // O18 and O23 to be missing.
             o.add_flags(2);
             o.partial_directory = u"/tmp/part";
         },
         false,
         [](const Message& m) {
             EXPECT_TRUE(flag(m, "O16") && flag(m, "O17") && flag(m, "O25"));
             std::u16string prefix, suffix, dir;
             m.get_nts("O18", &prefix);
             m.get_nts("O19", &suffix);
             m.get_nts("O23", &dir);
             EXPECT_EQ(prefix, u".part.");
             // The suffix travels as the literal text "RAND".
             EXPECT_EQ(suffix, u"RAND");
             EXPECT_EQ(dir, u"/tmp/part");
             std::uint16_t o21 = 0;
             m.get_uint16("O21", &o21);
             EXPECT_EQ(o21, 6);
         }},
    };
    bring_up_connected();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::VtfsZrpTransferOptions options = download_options();
        row.set(options);
        ZrpTerminalProxyClientTransfer* transfer = create(options, row.windows);
        ASSERT_NE(transfer, nullptr);
        EXPECT_EQ(transfer->kind(), 1);
        const Message* request = peer.last(cmd::operation::create::transfer);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->term_id(), FakeProxy::kTermId);
        // The create request goes out under operation id 0. Later requests, such as the abort,
        // carry the id of the transfer itself.
        EXPECT_EQ(request->op_id(), 0);
        row.check(*request);
        transfer->release(false);
    }
}

// The script plays a whole transfer in one go when start arrives. The recorder must then show the
// events in the order they were sent, whatever the timing between the threads.
TEST_F(TransferTest, EveryEventReachesTheHandlerInOrder)
{
    bring_up_connected();
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        // The start request is answered first, so start() can return while the notifications
        // follow.
        p.respond(m);
        const auto t = m.term_id(), o = m.op_id();
        p.send_u32(t, o, 0x14800000);  // files accepted: size, transfer size, count, names
        p.send_u64(t, o, 300);
        p.send_u64(t, o, 200);
        // This third number is the file count and decides how many names belong to the event:
        // after 2 it is complete with its second name.
        p.send_u64(t, o, 2);
        p.send_text(t, o, u"trip/a.jpg");
        p.send_text(t, o, u"trip/b.jpg");
        p.send_u32(t, o, 0x15400000);
        p.send_u64(t, o, 3);
        p.send_u64(t, o, 1);
        p.send_u64(t, o, 5);  // a third value after completion is dropped
        p.send_u32(t, o, 0x14080000);
        p.send_u64(t, o, 300);
        p.send_u64(t, o, 200);
        p.send_u32(t, o, 0x14040000);
        p.send_text(t, o, u"/rec/r.rec");
        p.send_u32(t, o, 0x05800000);
        p.send_text(t, o, u"trip/a.jpg");
        p.send_u64(t, o, 100);
        p.send_u32(t, o, 0x04200000);
        p.send_u64(t, o, 100);
        p.send_u32(t, o, 0x04400000);
        p.send_text(t, o, u"trip/a.jpg");
        // The low 16 bits carry the error code: 0xA001 is 40961, the number in the expected line.
        // The 7 that follows is a source index, which the recorded line does not show.
        p.send_u32(t, o, 0x0402A001);
        p.send_u32(t, o, 7);
        p.send_text(t, o, u"trip/b.jpg");
        // This one has the code 0x7FFF and comes without an index. The expected lines hold nothing
        // for trip/c.jpg, so such an event must not reach the handler as a failed file.
        p.send_u32(t, o, 0x04027FFF);
        p.send_text(t, o, u"trip/c.jpg");
        p.send_u32(t, o, 0x04080000);
    });
    ZrpTerminalProxyClientTransfer* transfer = create();
    ASSERT_TRUE(transfer->start());
    pump_until_output(transfer);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(aborted);
    const std::vector<std::string> expected{
        "accepted 300 200 2 trip/a.jpg,trip/b.jpg",
        "accepted_dir 3 1",
        "listed 300 200",
        "record /rec/r.rec",
        "started trip/a.jpg 100",
        "data 100",
        "ended trip/a.jpg",
        "failed_file trip/b.jpg 40961",
    };
    EXPECT_EQ(recorder.log.lines(), expected);
    EXPECT_TRUE(client->handler()->check_errors(true));
    transfer->release(false);
}

// Calls the notify methods directly, with no start and no pump, so each return code belongs to
// exactly one step and the queue is not drained meanwhile.
TEST_F(TransferTest, NotificationRefusals)
{
    struct Step {
        char kind;  // '4' uint32, '8' uint64, 's' string
        // Unused for strings: a string step always sends u"name".
        std::uint64_t value;
        std::uint16_t code;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // Events that are complete at the end of the row. One that is still waiting for values
        // does not count.
        std::size_t queued;
    };
    const std::uint16_t ok = code::success, refused = code::failure;
    // In the row names C is the top byte of the uint32 and F the next one, so 0x14200000 is C 20 F
    // 32. Completed and failed events take no values and are queued at once. A second naming value
    // is refused while an event is open, but stray values with no open event are accepted and
    // dropped. With a file count of zero, the event still waits for one name before it completes.
    const Row rows[] = {
        {"started: path then size completes", {{'4', 0x05800000, ok}, {'s', 0, ok}, {'8', 9, ok}}, 1},
        {"file failed takes a source index", {{'4', 0x0402A001, ok}, {'4', 7, ok}, {'s', 0, ok}}, 1},
        {"completed and failed queue at once", {{'4', 0x04080000, ok}, {'4', 0x05040000, ok}}, 2},
        {"C 4 F 16", {{'4', 0x04100000, refused}}, 0},
        {"C 4 F 1", {{'4', 0x04010000, refused}}, 0},
        {"C 3", {{'4', 0x03800000, refused}}, 0},
        {"C 22", {{'4', 0x16800000, refused}}, 0},
        {"C 20 F 32", {{'4', 0x14200000, refused}}, 0},
        {"naming value while another event is open", {{'4', 0x04400000, ok}, {'4', 0x04080000, refused}}, 0},
        {"values without an event are dropped", {{'8', 5, ok}, {'s', 0, ok}}, 0},
        {"accepted with zero files completes with its first name",
         {{'4', 0x14800000, ok}, {'8', 1, ok}, {'8', 1, ok}, {'8', 0, ok}, {'s', 0, ok}}, 1},
        {"fourth value of files accepted",
         {{'4', 0x14800000, ok}, {'8', 1, ok}, {'8', 1, ok}, {'8', 2, ok}, {'8', 3, refused}}, 0},
        {"listed completes with its second value", {{'4', 0x14080000, ok}, {'8', 1, ok}, {'8', 2, ok}, {'8', 3, ok}}, 1},
        {"string for a listed event", {{'4', 0x14080000, ok}, {'s', 0, refused}}, 0},
        {"uint64 for a file ended event", {{'4', 0x04400000, ok}, {'8', 1, refused}}, 0},
    };
    bring_up_connected();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZrpTerminalProxyClientTransfer* transfer = create();
        for (const Step& step : row.steps) {
            std::uint16_t result = 0;
            switch (step.kind) {
            case '4': result = transfer->notify_uint32(static_cast<std::uint32_t>(step.value)); break;
            case '8': result = transfer->notify_uint64(step.value); break;
            default: result = transfer->notify_str(u"name"); break;
            }
            EXPECT_EQ(result, step.code) << step.kind << " " << step.value;
        }
        EXPECT_EQ(transfer->queued_events(), row.queued);
        // A uint16 fits no event, so it is refused whatever state the steps above left behind.
        zrptpc::ZrpTerminalProxyClientDataMessage u16;
        u16.type_id = zrptpipc::type_id_uint16;
        EXPECT_EQ(transfer->notify_data(u16), refused);
        transfer->release(false);
    }
}

TEST_F(TransferTest, StopRequestIsActedOnOnceAtTheFirstIdleStepAfter32ms)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    ASSERT_TRUE(transfer->start());
    // Set before the first pump, so the checks below show when the request is noticed and not when
    // it was made.
    recorder.stop = true;
    // The two calls make up one progress event: the first opens it and the second gives it its
    // byte count.
    transfer->notify_uint32(0x04200000);
    transfer->notify_uint64(10);
    transfer->pump_evt(completed, failed, aborted);  // handles the progress event
    // A step that handles an event does not ask about the stop, so a busy queue puts the question
    // off.
    EXPECT_EQ(recorder.stop_queries.load(), 0);
    // The next step waits for the idle step that is due 32 ms after the
    // event, not for a further event, and only then looks at the stop.
    const auto handled = Clock::now();
    transfer->pump_evt(completed, failed, aborted);
    // The clock is read after the first pump has returned, when part of the 32 ms may be gone, so
    // the bound is a little lower.
    EXPECT_GE(elapsed_ms(handled), 25);
    EXPECT_TRUE(aborted);
    // Enough time for about three more idle steps. The handler must still have been asked only
    // once, and only one abort sent.
    pump_for(transfer, 100);
    EXPECT_EQ(recorder.stop_queries.load(), 1);
    EXPECT_EQ(peer.count(cmd::operation::on_abort), 1u);
    const Message* abort = peer.last(cmd::operation::on_abort);
    std::uint16_t reason = 0;
    abort->get_uint16("OOA1", &reason);
    EXPECT_EQ(reason, 0x9FFD);
    EXPECT_TRUE(flag(*abort, "OOA2"));
    EXPECT_EQ(abort->op_id(), transfer->op_id());
    // After the abort idle steps set no outputs, but a failed event with
    // nothing queued behind it still does.
    transfer->notify_uint32(0x04040000);
    pump_for(transfer, 50);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(completed);
    transfer->release(false);
}

// Byte counts queued one after the other (one file's) reach the handler as
// one exact sum; a start or an end between them keeps them apart.
TEST_F(TransferTest, QueuedByteCountsOfOneFileReachTheHandlerAsOneSum)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    // One call queues one complete progress event, since the code and its count are both
    // delivered.
    const auto bytes = [&](std::uint64_t n) {
        transfer->notify_uint32(0x04200000);
        transfer->notify_uint64(n);
    };
    transfer->notify_uint32(0x05800000);
    transfer->notify_str(u"a.bin");
    transfer->notify_uint64(700);
    bytes(100);
    bytes(200);
    bytes(300);
    transfer->notify_uint32(0x04400000);
    transfer->notify_str(u"a.bin");
    transfer->notify_uint32(0x05800000);
    transfer->notify_str(u"b.bin");
    transfer->notify_uint64(5);
    bytes(5);
    // Two starts, one end and four byte counts are queued one by one. Adding up happens when they
    // are handled, not when they arrive.
    EXPECT_EQ(transfer->queued_events(), 7u);
    for (int i = 0; i < 4; ++i)
        transfer->pump_evt(completed, failed, aborted);
    // The four pumps give the start, the sum 100 + 200 + 300 = 600, the end and the next start.
    // The last count stays queued, because the end and the start keep it out of the first file's
    // sum.
    EXPECT_EQ(recorder.log.lines(), (std::vector<std::string>{"started a.bin 700", "data 600", "ended a.bin",
                                                              "started b.bin 5"}));
    EXPECT_EQ(transfer->queued_events(), 1u);
    transfer->pump_evt(completed, failed, aborted);
    EXPECT_EQ(recorder.log.lines().back(), "data 5");
    transfer->release(false);
}

// A completed event must not end the transfer while others wait behind it, or the caller would
// stop pumping and lose them.
TEST_F(TransferTest, CompletedWithEventsBehindSetsTheOutputAtALaterIdleStep)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    transfer->notify_uint32(0x04080000);
    transfer->notify_uint32(0x05800000);
    transfer->notify_str(u"late.txt");
    transfer->notify_uint64(4);
    // Takes the completed event but holds the output back, as the started event is still queued.
    transfer->pump_evt(completed, failed, aborted);
    EXPECT_FALSE(completed);
    transfer->pump_evt(completed, failed, aborted);
    EXPECT_EQ(recorder.log.lines(), std::vector<std::string>{"started late.txt 4"});
    // Nothing more is queued: the output waits for the idle step 32 ms on.
    const auto handled = Clock::now();
    transfer->pump_evt(completed, failed, aborted);
    EXPECT_GE(elapsed_ms(handled), 25);
    EXPECT_TRUE(completed);
    transfer->release(false);
}

// The question arrives from the peer, but the handler is asked from pump_evt, so the answer can
// appear only while the test keeps pumping.
TEST_F(TransferTest, OverwriteAndFileConfirmationsAreAnsweredFromTheWorker)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    const std::uint16_t op = transfer->op_id();
    // tm_year counts from 1900 and tm_mon from 0, so these fields mean 2024-01-05 13:07:09, the
    // time in the expected line.
    zrptpipc::tm_value when{};
    when.tm_year = 124;
    when.tm_mon = 0;
    when.tm_mday = 5;
    when.tm_hour = 13;
    when.tm_min = 7;
    when.tm_sec = 9;
    struct Row {
        bool answer, to_all, throws;
        bool expect_yes, expect_all;
    };
    // The second row sets both answers to true but makes the handler throw. The exception must
    // turn into a plain no for the file and for all others.
    for (const Row& row : {Row{true, true, false, true, true}, Row{true, true, true, false, false},
                           Row{false, false, false, false, false}}) {
        recorder.overwrite_answer = row.answer;
        recorder.overwrite_to_all = row.to_all;
        recorder.overwrite_throws = row.throws;
        // Answers to earlier rows stay in the peer's record. Waiting for the count to rise keeps
        // last() from returning an old one.
        const std::size_t before = peer.count(cmd::operation::confirm::cocf_transfer_initiator);
        auto question = Message::request(cmd::operation::confirm::cocf_transfer_initiator, FakeProxy::kTermId, op);
        question->set_nts("CI1", u"/home/u/Downloads/a.txt");
        question->set_nts("CI2", u"a.txt");
        question->set_uint64("CI3", 10);
        question->set_uint64("CI4", 20);
        question->set_tm("CI5", when);
        question->set_tm("CI6", when);
        peer.send_request(std::move(question));
        const Message* answer = nullptr;
        const auto start = Clock::now();
        while (!answer && elapsed_ms(start) < 3000) {
            transfer->pump_evt(completed, failed, aborted);
            if (peer.count(cmd::operation::confirm::cocf_transfer_initiator) > before)
                answer = peer.last(cmd::operation::confirm::cocf_transfer_initiator);
        }
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->kind(), cmd::Kind::response);
        EXPECT_EQ(answer->op_id(), op);
        EXPECT_EQ(flag(*answer, "CIA1"), row.expect_yes);
        EXPECT_EQ(flag(*answer, "CIA2"), row.expect_all);
    }
    // The line of the first row. The handler gets the CI2 name with the size from CI4 first, and
    // then the CI1 path with the size from CI3.
    EXPECT_EQ(recorder.log.lines().front(),
              "overwrite a.txt 20 2024-01-05T13:07:09.000Z /home/u/Downloads/a.txt 10 2024-01-05T13:07:09.000Z []");

    // The second kind of question carries other fields and no time is set in it, yet it takes the
    // same way through the queue and the pump.
    auto file = Message::request(cmd::operation::confirm::cocf_transfer_responder_ff, FakeProxy::kTermId, op);
    file->set_bool("CRF1", true);
    file->set_nts("CRF2", u"/d/x");
    file->set_uint32("CRF3", 4);
    file->set_nts("CRF4", u"x");
    file->set_uint8("CRF5", 2);
    file->set_uint8("CRF6", 1);
    file->set_uint64("CRF7", 1);
    file->set_uint64("CRF8", 2);
    peer.send_request(std::move(file));
    const Message* passed = nullptr;
    const auto start = Clock::now();
    while (!passed && elapsed_ms(start) < 3000) {
        transfer->pump_evt(completed, failed, aborted);
        passed = peer.last(cmd::operation::confirm::cocf_transfer_responder_ff);
    }
    ASSERT_NE(passed, nullptr);
    EXPECT_TRUE(flag(*passed, "CRFA1"));
    // A zero calendar time names no real date: the handler gets an invalid one.
    EXPECT_EQ(recorder.log.wait_for("file_confirm").substr(0, 22), "file_confirm 4 x 0 2  ");
    EXPECT_NE(recorder.log.wait_for("file_confirm").find(" 1 /d/x 1 1 "), std::string::npos);
    transfer->release(false);
}

// Nobody pumps here, so release() itself has to settle the queued question. The peer gets a no
// instead of waiting forever.
TEST_F(TransferTest, QuestionStillQueuedAtReleaseIsAnsweredNo)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    auto question = Message::request(cmd::operation::confirm::cocf_transfer_initiator, FakeProxy::kTermId,
                                     transfer->op_id());
    question->set_nts("CI2", u"a.txt");
    peer.send_request(std::move(question));
    const auto start = Clock::now();
    // Only waits and does not pump, because a pump would answer the question through the handler.
    // Releasing before it is queued would test something else.
    while (transfer->queued_events() == 0 && elapsed_ms(start) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    transfer->release(false);
    const Message* answer = peer.wait_for(cmd::operation::confirm::cocf_transfer_initiator);
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(flag(*answer, "CIA1"));
    const auto closing = Clock::now();
    client->close();
    // A thread still waiting for the answer would hold up the close, so a quick return shows that
    // release() let it go.
    EXPECT_LT(elapsed_ms(closing), 1000);
}

// Unlike the test before, the transfer is not released first: close() itself must wake the thread
// that waits for the answer.
TEST_F(TransferTest, CloseEndsADispatcherWaitingForAnAnswer)
{
    bring_up_connected();
    ZrpTerminalProxyClientTransfer* transfer = create();
    auto question = Message::request(cmd::operation::confirm::cocf_transfer_initiator, FakeProxy::kTermId,
                                     transfer->op_id());
    peer.send_request(std::move(question));
    const auto start = Clock::now();
    while (transfer->queued_events() == 0 && elapsed_ms(start) < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto closing = Clock::now();
    client->close();
    EXPECT_LT(elapsed_ms(closing), 1000);
    // The threads are gone: releasing now fails, but leaves nothing behind.
    EXPECT_NE(thrown_message([&] { transfer->release(true); }), "");
}

TEST_F(TransferTest, EventsSentBeforeTheProxyClosedAreHandledBeforeItsEnd)
{
    bring_up_connected();
    peer.on(cmd::operation::start, [](FakeProxy& p, const Message& m) {
        p.respond(m);
        const auto t = m.term_id(), o = m.op_id();
        // A started event may have C 4 as well as C 5: this code has the same effect as 0x05800000
        // elsewhere.
        p.send_u32(t, o, 0x04800000);
        p.send_text(t, o, u"trip/a.jpg");
        p.send_u64(t, o, 100);
        p.send_u32(t, o, 0x04200000);
        p.send_u64(t, o, 100);
        p.send_u32(t, o, 0x04400000);
        p.send_text(t, o, u"trip/a.jpg");
        // Closes right behind the last event, so the client finds the end of the connection while
        // events may still be unhandled.
        p.close();
    });
    ZrpTerminalProxyClientTransfer* transfer = create();
    ASSERT_TRUE(transfer->start());
    // Waits until the receiver has ended before the first pump. What the recorder gets afterwards
    // can only come from the queue, which must be emptied before the end is reported.
    for (int i = 0; i < 5000 && client->handler()->receiver_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(client->handler()->receiver_running());
    bool disconnected = false;
    const auto start = Clock::now();
    const std::string message = thrown_message(
        [&] {
            // The loop is left by the exception that pump_evt throws once the queue is empty. The
            // time limit only keeps a missing exception from hanging the test.
            while (elapsed_ms(start) < 2000)
                transfer->pump_evt(completed, failed, aborted);
        },
        &disconnected);
    EXPECT_EQ(message, "IPC receiver is finished unexpectedly.");
    EXPECT_TRUE(disconnected);
    const std::vector<std::string> expected{"started trip/a.jpg 100", "data 100", "ended trip/a.jpg"};
    EXPECT_EQ(recorder.log.lines(), expected);
    // With the proxy gone the release may throw, and that must not escape from the test.
    thrown_message([&] { transfer->release(true); });
}

// A refused notification must end the connection in the same way as a proxy that disappears, so
// both runs expect the same message and the disconnected mark.
TEST_F(TransferTest, MalformedNotificationOrDeadProxyEndsThePumpDisconnected)
{
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "crash" : "malformed");
        // Each run ruins its connection, so it gets a proxy and client of its own instead of those
        // of the fixture.
        FakeProxy local;
        local.on(cmd::operation::start, [crash](FakeProxy& p, const Message& m) {
            p.respond(m);
            if (crash)
                p.close();
            else
                p.send_u32(m.term_id(), m.op_id(), 0x16800000);
        });
        // The client is given a pointer to this object, so it is declared first and destroyed
        // after the client.
        fs::VtfsZrpSessionConfiguration c;
        auto stream = local.client_stream();
        local.start();
        auto cl = zrptpc::ZrpTerminalProxyClient::create_on_stream(std::move(stream), FakeProxy::kPid, u"T", &c,
                                                                    nullptr);
        ASSERT_TRUE(cl->connect(&connection));
        auto* transfer = cl->create_cp2local_op({u"a"}, u"/d", download_options(), &recorder, false);
        // The end may be noticed before or after start() returns, so an exception here is
        // accepted. The pump below has to report it either way.
        thrown_message([&] { transfer->start(); });
        bool disconnected = false;
        const auto start = Clock::now();
        const std::string message = thrown_message(
            [&] {
                while (elapsed_ms(start) < 2000)
                    transfer->pump_evt(completed, failed, aborted);
            },
            &disconnected);
        EXPECT_EQ(message, "IPC receiver is finished unexpectedly.");
        EXPECT_TRUE(disconnected);
        // Well under the 2000 ms of the loop: the end must be noticed by itself and not by running
        // out of time.
        EXPECT_LT(elapsed_ms(start), 1000);
        thrown_message([&] { transfer->release(true); });
    }
}
