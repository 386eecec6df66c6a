// Frames, headers and the sequence counter: the exact bytes on the wire and
// the refusals around the nesting stacks.
#include <set>
#include <thread>

#include "platform/platform.h"
#include "support_codec.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/bool.h"

using namespace zrptpipc;
using codec_test::bytes;
using codec_test::hex;
using codec_test::memory_channel;
using codec_test::to_hex;

namespace {

// The terminal close request of term 3 with sequence number 7.
void encode_term_close(ipc_filter* filter) {
    const cmdreq_header header{0x017F0000, 7};
    // The order is the wire format: begin opens the frame, then the header, then the term, then
    // the end token. A failed ASSERT leaves only this helper, and the calling test goes on to its
    // own checks.
    ASSERT_EQ(send_begin(filter, kind_cmdreq), 0);
    ASSERT_EQ(write_cmdreq_header(filter, &header), 0);
    ASSERT_EQ(write_uint16(filter, 3), 0);
    ASSERT_EQ(send_end(filter), 0);
}

// 01 40 opens kind 1 and 01 50 closes it. Between them, 00 00 7F 01 is 0x017F0000 with the low
// byte first, 07 00 is the sequence number and 03 00 the term. The sizes are 2 + 8 + 6 + 6 + 2 =
// 24 bytes.
const char* kCloseRequest = "01 40 E3 80 00 00 7F 01 E3 90 E2 80 07 00 E2 90 E2 80 03 00 E2 90 01 50";

}  // namespace

TEST(Frames, CloseRequestIsTwentyFourBytesOnTheWire) {
    memory_channel ch;
    encode_term_close(ch.filter);
    // Both sides pass through to_hex so that a mismatch prints as readable hex with equal spacing.
    EXPECT_EQ(to_hex(ch.written()), to_hex(hex(kCloseRequest)));
    EXPECT_EQ(ch.written().size(), 24u);
    // The end token takes the frame off the stack again, so a balanced message leaves the count at
    // 0.
    EXPECT_EQ(ch.filter->send_stack.count, 0);
    EXPECT_EQ(ch.filter->last_code_sent, 0x01);
}

TEST(Frames, CloseRequestDecodesThroughBeginHeaderAndEnd) {
    memory_channel ch(hex(kCloseRequest));
    std::uint8_t kind = 0;
    ASSERT_EQ(recv_begin(ch.filter, &kind), 0);
    EXPECT_EQ(kind, kind_cmdreq);
    EXPECT_EQ(ch.filter->recv_stack.count, 1);
    cmdreq_header header{};
    ASSERT_EQ(recv_cmdreq_header(ch.filter, &header), 0);
    EXPECT_EQ(header.cmd_id, 0x017F0000u);
    EXPECT_EQ(header.seq, 7);
    std::uint16_t term = 0;
    ASSERT_EQ(read_uint16(ch.filter, &term), 0);
    EXPECT_EQ(term, 3);
    ASSERT_EQ(recv_end(ch.filter), 0);
    EXPECT_EQ(ch.filter->recv_stack.count, 0);
    // Nothing left unread shows that recv_end consumed the closing token as well as popping the
    // frame.
    EXPECT_EQ(ch.memory.unread(), 0u);
}

TEST(Frames, PresentBoolArgumentAddsThirtyBytes) {
    memory_channel ch;
    data_arg_bool arg;
    data_arg_bool_init(&arg);
    ASSERT_EQ(data_arg_bool_set(&arg, true), 0);
    ASSERT_EQ(data_arg_bool_write(ch.filter, &arg), 0);
    // Two 2-byte zeros take 6 bytes each, the 4-byte 0x01010000 takes 8, and two single bytes take
    // 5 each, the value 01 last: 6 + 6 + 8 + 5 + 5 = 30.
    EXPECT_EQ(to_hex(ch.written()),
              to_hex(hex("E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 00 01 01 E3 90 E0 80 00 E0 90 E0 80 01 E0 90")));
}

TEST(Frames, ResponseAndDataHeadersRoundTrip) {
    memory_channel ch;
    const cmdresp_header resp{0x02050000, 65534, 0x9FFD};
    const data_header data{5, 9, type_id_uint64};
    ASSERT_EQ(write_cmdresp_header(ch.filter, &resp), 0);
    ASSERT_EQ(write_data_header(ch.filter, &data), 0);
    // The response header is a 4-byte id and two 2-byte fields, 8 + 6 + 6. The data header is two
    // 2-byte fields and a 4-byte type, 6 + 6 + 8. Together they make 40 bytes.
    EXPECT_EQ(ch.written().size(), 8u + 6 + 6 + 6 + 6 + 8);

    cmdresp_header resp_in{};
    data_header data_in{};
    // One memory endpoint serves both directions, so reading starts at the first byte written
    // above and must follow the same header order.
    ASSERT_EQ(recv_cmdresp_header(ch.filter, &resp_in), 0);
    ASSERT_EQ(recv_data_header(ch.filter, &data_in), 0);
    EXPECT_EQ(resp_in.cmd_id, resp.cmd_id);
    EXPECT_EQ(resp_in.seq, resp.seq);
    EXPECT_EQ(resp_in.result, resp.result);
    EXPECT_EQ(data_in.term_id, 5);
    EXPECT_EQ(data_in.op_id, 9);
    EXPECT_EQ(data_in.type_id, type_id_uint64);
}

TEST(Frames, TakeHeaderCopiesAGivenHeaderWithoutReading) {
    memory_channel ch(hex("E3 80 00 00 03 03 E3 90 E2 80 02 00 E2 90"));
    const cmdreq_header given{0x01020100, 42};
    cmdreq_header out{};
    ASSERT_EQ(take_cmdreq_header(ch.filter, &out, &given), 0);
    EXPECT_EQ(out.cmd_id, given.cmd_id);
    EXPECT_EQ(out.seq, 42);
    // A given header is copied without touching the channel, so the same input is still there for
    // the null case below, which does read.
    EXPECT_EQ(ch.memory.read_position(), 0u);
    ASSERT_EQ(take_cmdreq_header(ch.filter, &out, nullptr), 0);
    EXPECT_EQ(out.cmd_id, 0x03030000u);
    EXPECT_EQ(out.seq, 2);
}

TEST(Frames, BeginWithKindAboveThirtyOneIsRefusedAndWritesNothing) {
    memory_channel ch;
    EXPECT_EQ(send_begin(ch.filter, 31), 0);
    // The size is taken after the accepted begin of kind 31, the highest allowed, so the
    // comparison covers only the refused one.
    const std::size_t before = ch.written().size();
    EXPECT_EQ(send_begin(ch.filter, 32), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_EQ(ch.written().size(), before);
    // The refused begin must not push a frame either, or a later end would close a frame that was
    // never sent.
    EXPECT_EQ(ch.filter->send_stack.count, 1);
}

TEST(Frames, ReceiveEndOfAnotherKindIsRefused) {
    // 02 50 is a well-formed end token, but the open frame is kind 1. The refusal is therefore
    // error_request_aborted and not error_malformed.
    memory_channel ch(hex("01 40 02 50"));
    std::uint8_t kind;
    ASSERT_EQ(recv_begin(ch.filter, &kind), 0);
    EXPECT_EQ(recv_end(ch.filter), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
}

TEST(Frames, EndWithoutBeginIsRefusedInBothDirections) {
    // The end token is valid in itself, so only the empty stack can cause the refusal.
    memory_channel ch(hex("01 50"));
    EXPECT_EQ(send_end(ch.filter), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    EXPECT_EQ(ch.written().size(), 2u);  // only the input bytes: send_end wrote nothing
    EXPECT_EQ(recv_end(ch.filter), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
}

TEST(Frames, MalformedBeginAndEndTokensAreRefused) {
    struct row {
        const char* input;
        bool end;  // test recv_end after a good begin of kind 1
    };
    // In the second byte of a token, 0x80 marks a value, 0x40 a frame and 0x10 the closing half,
    // so a frame opens with 40 and closes with 50.
    const row rows[] = {
        {"01 80", false},        // value flag, not a frame
        {"01 50", false},        // an end where a begin belongs
        {"25 40", false},        // kind 37
        {"FE 40 00 00", false},  // length-bearing code
        {"01 40 01 40", true},   // a begin where the end belongs
        {"01 40 01 10", true},   // closing bit without the container bit
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        // Each row gets a fresh channel, because a refused token leaves the earlier one partly
        // read and perhaps a frame open.
        memory_channel ch(hex(r.input));
        std::uint8_t kind;
        if (r.end) {
            ASSERT_EQ(recv_begin(ch.filter, &kind), 0);
            EXPECT_EQ(recv_end(ch.filter), -1);
        } else {
            EXPECT_EQ(recv_begin(ch.filter, &kind), -1);
            EXPECT_EQ(ch.filter->recv_stack.count, 0);
        }
        EXPECT_EQ(platform::last_error(), error_malformed);
    }
}

TEST(Frames, NestingStackHoldsAtMost255Frames) {
    // There are 256 begin tokens for 255 places, so the last receive is refused by the full stack
    // and not by lack of input.
    bytes input;
    for (int i = 0; i < 256; ++i) {
        input.push_back(0x03);
        input.push_back(0x40);
    }
    memory_channel ch(input);
    std::uint8_t kind;
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(recv_begin(ch.filter, &kind), 0) << i;
    EXPECT_EQ(recv_begin(ch.filter, &kind), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);

    // The send stack is counted apart from the receive stack: it takes its own 255 frames although
    // the other is already full.
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(send_begin(ch.filter, 2), 0) << i;
    const std::size_t before = ch.written().size();
    EXPECT_EQ(send_begin(ch.filter, 2), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    EXPECT_EQ(ch.written().size(), before);
}

TEST(Frames, NullArgumentsAreRefusedWith87) {
    std::uint8_t kind;
    cmdreq_header req;
    EXPECT_EQ(send_begin(nullptr, 1), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_EQ(recv_begin(nullptr, &kind), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_EQ(recv_cmdreq_header(nullptr, &req), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    // From here the filter is valid and the other pointer is null: first the place for the result,
    // then the header to be written.
    memory_channel ch;
    EXPECT_EQ(recv_begin(ch.filter, nullptr), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_EQ(write_cmdreq_header(ch.filter, nullptr), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
}

TEST(Sequence, RunsFromOneTo65534AndWrapsToOne) {
    memory_channel ch;
    std::uint16_t seq = 0;
    for (unsigned expected = 1; expected <= 65534; ++expected) {
        // ASSERT stops at the first wrong number instead of reporting a failure for every later
        // draw.
        ASSERT_EQ(ipc_filter_next_seq(ch.filter, &seq), 0);
        ASSERT_EQ(seq, expected);
    }
    // Draw 65535 gives 1 again, so neither 0 nor 65535 is ever handed out.
    ASSERT_EQ(ipc_filter_next_seq(ch.filter, &seq), 0);
    EXPECT_EQ(seq, 1);
    ASSERT_EQ(ipc_filter_next_seq(ch.filter, &seq), 0);
    EXPECT_EQ(seq, 2);
}

TEST(Sequence, ThreadsNeverDrawTheSameNumber) {
    memory_channel ch;
    // 4 × 5000 = 20000 draws stay below 65534, so the counter cannot wrap and every number must be
    // distinct.
    constexpr int kThreads = 4, kEach = 5000;
    // The outer vector is sized before the threads start and each thread appends only to its own
    // element, so the filter is the only contested object.
    std::vector<std::vector<std::uint16_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::uint16_t seq;
                ipc_filter_next_seq(ch.filter, &seq);
                drawn[t].push_back(seq);
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<std::uint16_t> all;
    for (const auto& d : drawn)
        all.insert(d.begin(), d.end());
    // The set drops duplicates, so one repeated number would make it smaller than 20000.
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
    EXPECT_EQ(all.count(0), 0u);
}

TEST(Filter, CreateRefusesMissingHandlesAndDeleteIgnoresNull) {
    // Declared before the filter, the endpoint outlives it. The filter may use one endpoint for
    // both directions.
    memory_endpoint memory;
    EXPECT_EQ(ipc_filter_create(1, nullptr, &memory), nullptr);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    ipc_filter_delete(nullptr);
    ipc_filter* filter = ipc_filter_create(77, &memory, &memory);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->peer_pid, 77u);
    // The field holds the number the next draw will return, so a new filter starts at 1 and not 0.
    EXPECT_EQ(filter->next_seq, 1);
    ipc_filter_delete(filter);
}
