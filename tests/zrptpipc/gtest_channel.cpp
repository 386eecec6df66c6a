// The pipe channel over real sockets and over memory: writes in 128-byte
// pieces, partial reads, end of stream, OS errors, and whole messages
// crossing between two threads.
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support_codec.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/_io.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/diag.h"

using namespace zrptpipc;
using codec_test::bytes;
using codec_test::memory_channel;
using codec_test::socket_channel;
using codec_test::trace_recorder;

// The sizes follow from 300 = 128 + 128 + 44. The size list alone would not notice pieces sent
// from the wrong offset, so the joined bytes are compared as well.
TEST(Channel, ThreeHundredBytesGoOutAs128And128And44) {
    memory_channel ch;
    ch.memory.set_record_writes(true);
    bytes data(300);
    // The pattern wraps after 255, so data[256] is 0 again. Within the first 256 bytes no value
    // repeats, which makes a swapped or repeated piece visible.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    ASSERT_EQ(ipc_write(ch.filter, data.data(), data.size()), 0);
    EXPECT_EQ(ch.memory.write_sizes(), (std::vector<std::size_t>{128, 128, 44}));
    EXPECT_EQ(ch.written(), data);
}

// A null pointer is accepted as long as the count is 0, and the call succeeds without reaching the
// endpoint.
TEST(Channel, ZeroByteWriteMakesNoCall) {
    memory_channel ch;
    ASSERT_EQ(ipc_write(ch.filter, nullptr, 0), 0);
    EXPECT_EQ(ch.memory.write_calls(), 0u);
}

// The parts are not gathered into one buffer, so the recorded sizes show the token layout
// directly. The 6 is the text payload: two characters and the NUL at two bytes each.
TEST(Channel, EveryTokenPartIsOneWriteCall) {
    memory_channel ch;
    ch.memory.set_record_writes(true);
    ASSERT_EQ(write_uint32(ch.filter, 1), 0);
    ASSERT_EQ(write_nts(ch.filter, u"ab"), 0);
    // uint32: header, payload, footer; string: header, length, payload, footer, length.
    EXPECT_EQ(ch.memory.write_sizes(), (std::vector<std::size_t>{2, 4, 2, 2, 2, 6, 2, 2}));
}

TEST(Channel, WriteWithoutFilterIsTracedAndRefused) {
    // The recorder has to exist before the failing call, because the trace line is looked up in it
    // afterwards.
    trace_recorder rec;
    EXPECT_EQ(ipc_write(nullptr, "x", 1), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    ASSERT_FALSE(rec.slot(2).empty());
    EXPECT_EQ(rec.slot(2).front().message, L"zrptpipc::send skipped [null_filter].");
}

namespace {

// An endpoint that claims to have moved more bytes than it was given.
class boasting_endpoint final : public endpoint {
public:
    // Asked for 4 bytes, it answers 5 and leaves the buffer untouched. The caller has to catch
    // this from the return value alone.
    long read_some(void*, std::size_t count) noexcept override { return long(count) + 1; }
    long write_some(const void*, std::size_t count) noexcept override { return long(count) + 1; }
};

}  // namespace

TEST(Channel, MoreBytesThanAskedFailWith65533) {
    boasting_endpoint boast;
    // One object serves as both reading and writing side. This filter is made by hand, so the test
    // has to delete it, and the endpoint must live until then.
    ipc_filter* filter = ipc_filter_create(1, &boast, &boast);
    trace_recorder rec;
    char buffer[4];
    EXPECT_EQ(ipc_read(filter, buffer, sizeof buffer), -1);
    EXPECT_EQ(platform::last_error(), error_unexpected_size);
    // Without this, front() could return a line left by the failed read instead of the one from
    // the write.
    rec.clear();
    EXPECT_EQ(ipc_write(filter, buffer, sizeof buffer), -1);
    EXPECT_EQ(platform::last_error(), error_unexpected_size);
    ASSERT_FALSE(rec.slot(2).empty());
    EXPECT_EQ(rec.slot(2).front().message, L"zrptpipc::send skipped [unexpected_written_size].");
    ipc_filter_delete(filter);
}

TEST(Channel, OneByteReadsStillAssembleWholeTokens) {
    memory_channel ch;
    data_arg_nts arg;
    data_arg_nts_init(&arg);
    data_arg_nts_set(&arg, u"partial reads");
    ASSERT_EQ(data_arg_nts_write(ch.filter, &arg), 0);
    // From here each read call delivers at most one byte, so the header, payload and footer of
    // every token have to be put together from several calls.
    ch.memory.set_read_chunk(1);
    data_arg_nts out;
    data_arg_nts_init(&out);
    // With a null header pointer the function takes the argument's header from the stream itself.
    ASSERT_EQ(data_arg_nts_read(ch.filter, &out, nullptr), 0);
    EXPECT_EQ(data_arg_nts_string(&out), u"partial reads");
    // At one byte per call, equal numbers mean that the reader asked for exactly the bytes written
    // and did not try to read past the last footer.
    EXPECT_EQ(ch.memory.read_calls(), ch.written().size());
    data_arg_nts_clear(&arg);
    data_arg_nts_clear(&out);
}

TEST(Channel, PeerClosingEndsTheReadWithBrokenPipe) {
    socket_channel ch;
    trace_recorder rec;
    const std::uint8_t half[1] = {0x01};
    ASSERT_EQ(ipc_write(ch.a, half, 1), 0);
    // The byte already sent stays readable, so the receiver gets one byte of the message start and
    // then the end of the stream.
    ch.stream_a->shutdown();
    std::uint8_t kind;
    EXPECT_EQ(recv_begin(ch.b, &kind), -1);
    EXPECT_EQ(platform::last_error(), error_broken_pipe);
    const auto lines = rec.slot(2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().message, codec_test::thread_prefix() + L"LastError 32");
    EXPECT_EQ(lines.front().module, L"zrptpipc/_win32/io");
}

TEST(Channel, WritingToAClosedPeerReportsTheOsError) {
    socket_channel ch;
    ch.stream_b.reset();  // closes b's descriptor
    trace_recorder rec;
    // The peer is already gone, so the first write of the token fails. The system's own error
    // number is passed on unchanged; EPIPE is 32 on Linux, the number in the second trace line.
    EXPECT_EQ(write_uint16(ch.a, 1), -1);
    EXPECT_EQ(platform::last_error(), std::uint32_t(EPIPE));
    const auto lines = rec.slot(2);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, L"zrptpipc::send skipped [result_false].");
    EXPECT_EQ(lines[1].message, codec_test::thread_prefix() + L"LastError 32");
}

TEST(Channel, ShutdownWakesABlockedReceiver) {
    socket_channel ch;
    int rc = 0;
    std::uint32_t code = 0;
    std::thread receiver([&] {
        std::uint8_t kind;
        rc = recv_begin(ch.b, &kind);
        // Fetched on the receiving thread right after the failure, so the result does not depend
        // on whether the error is kept per thread.
        code = platform::last_error();
    });
    // The pause makes it likely that the receiver is already blocked in its read when the shutdown
    // comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ch.end_b->shutdown();
    receiver.join();
    EXPECT_EQ(rc, -1);
    // Only a nonzero code is required; which one is left open.
    EXPECT_NE(code, 0u);
}

TEST(Channel, NonBlockingPipeWithNothingYetIsWaitedFor) {
    socket_channel ch;
    const int fd = ch.stream_b->fd();
    // The old flags are read first and kept, with O_NONBLOCK added to them. A plain read on the
    // empty socket now fails at once instead of blocking, so the waiting has to come from the
    // filter.
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    std::thread late_writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write_uint32(ch.a, 0xCAFE);
    });
    std::uint32_t value = 0;
    EXPECT_EQ(read_uint32(ch.b, &value), 0);
    EXPECT_EQ(value, 0xCAFEu);
    late_writer.join();
}

namespace {

// Counts the reads of a pipe endpoint: a reader that waits on the
// descriptor asks again only once something has arrived.
class counting_endpoint final : public endpoint {
public:
    // Only a reference is kept, so the wrapped endpoint must outlive this object.
    explicit counting_endpoint(endpoint& inner) : inner_(inner) {}
    long read_some(void* buffer, std::size_t count) noexcept override {
        ++reads;
        return inner_.read_some(buffer, count);
    }
    long write_some(const void* buffer, std::size_t count) noexcept override { return inner_.write_some(buffer, count); }
    // Passed through so that the filter can wait on the real descriptor; the wait under test
    // depends on it.
    int wait_fd() const noexcept override { return inner_.wait_fd(); }
    std::atomic<int> reads{0};

private:
    endpoint& inner_;
};

struct NonBlockingCase {
    const char* name;
    int read_wait_ms;    // the filter's limit, -1 for none
    int write_after_ms;  // -1: the peer writes nothing; -2: the peer closes
    std::uint32_t error;  // 0: the value arrives
};

class NonBlockingWait : public ::testing::TestWithParam<NonBlockingCase> {};

}  // namespace

TEST_P(NonBlockingWait, WaitsOnTheDescriptorUpToTheLimit) {
    // The peer thread acts out the case while this thread reads one uint32 through the counting
    // endpoint.
    const NonBlockingCase c = GetParam();
    socket_channel ch;
    const int fd = ch.stream_b->fd();
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    counting_endpoint counted(*ch.end_b);
    ipc_filter* filter = ipc_filter_create(1, &counted, &counted);
    ipc_filter_set_read_wait(filter, c.read_wait_ms);
    std::thread peer([&] {
        if (c.write_after_ms == -1)
            return;
        // The case -1 has already returned, so a negative value here is -2, and the peer closes
        // after 40 ms, when the reader should be waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.write_after_ms < 0 ? 40 : c.write_after_ms));
        if (c.write_after_ms == -2)
            ch.stream_a->shutdown();
        else
            write_uint32(ch.a, 0xBEEF);
    });
    std::uint32_t value = 0;
    const auto started = std::chrono::steady_clock::now();
    const int rc = read_uint32(filter, &value);
    // The code and the elapsed time are taken before join(), so the peer's remaining run time is
    // not counted and later calls cannot replace the error.
    const std::uint32_t code = platform::last_error();
    const auto waited = std::chrono::steady_clock::now() - started;
    peer.join();
    if (c.error == 0) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(value, 0xBEEFu);
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(code, c.error);
    }
    if (c.write_after_ms == -1) {
        // Only the lower bound is checked: with a limit of 80 ms the read must not give up
        // earlier, while a busy machine may make it later.
        EXPECT_GE(waited, std::chrono::milliseconds(c.read_wait_ms));
    }
    // One read finds nothing, one after each wake-up; a reader sleeping in
    // slices would have asked about once a millisecond.
    EXPECT_LE(counted.reads.load(), 8);
    ipc_filter_delete(filter);
}

INSTANTIATE_TEST_SUITE_P(
    Channel, NonBlockingWait,
    ::testing::Values(NonBlockingCase{"late_value_no_limit", -1, 60, 0},
                      NonBlockingCase{"late_value_within_limit", 2000, 60, 0},
                      NonBlockingCase{"nothing_within_limit", 80, -1, std::uint32_t(ETIMEDOUT)},
                      NonBlockingCase{"peer_closes", -1, -2, error_broken_pipe}),
    [](const ::testing::TestParamInfo<NonBlockingCase>& info) { return std::string(info.param.name); });

class SocketMessages : public ::testing::TestWithParam<bool> {};

TEST_P(SocketMessages, RequestResponseAndDataCrossBetweenThreads) {
    socket_channel ch(GetParam());
    // Tracing stays off for the whole exchange and is switched on again after the sender has been
    // joined.
    trace_switch_off();
    constexpr int kMessages = 200;
    int sender_rc = 0;
    std::thread sender([&] {
        // The results are or-ed together, so one failed call keeps sender_rc nonzero and ends the
        // loop after that round.
        for (int i = 0; i < kMessages && sender_rc == 0; ++i) {
            std::uint16_t seq;
            // The filter hands out the numbers, starting at 1, which is why the receiver expects i
            // + 1.
            ipc_filter_next_seq(ch.a, &seq);
            const cmdreq_header header{0x017F0000, seq};
            sender_rc |= send_begin(ch.a, kind_cmdreq);
            sender_rc |= write_cmdreq_header(ch.a, &header);
            sender_rc |= write_uint16(ch.a, 3);
            sender_rc |= send_end(ch.a);
            data_arg_uint64 progress;
            data_arg_uint64_init(&progress);
            // The shift gives each round its own value beyond 16 bits: round 1 sends 1048576.
            data_arg_uint64_set(&progress, std::uint64_t(i) << 20);
            sender_rc |= send_data_message(ch.a, &progress);
        }
    });
    for (int i = 0; i < kMessages; ++i) {
        std::uint8_t kind;
        ASSERT_EQ(recv_begin(ch.b, &kind), 0);
        ASSERT_EQ(kind, kind_cmdreq);
        cmdreq_header header;
        ASSERT_EQ(recv_cmdreq_header(ch.b, &header), 0);
        EXPECT_EQ(header.seq, i + 1);
        std::uint16_t term;
        // The value is not compared, but it must be read before recv_end, which expects the end of
        // the message next.
        ASSERT_EQ(read_uint16(ch.b, &term), 0);
        ASSERT_EQ(recv_end(ch.b), 0);

        ASSERT_EQ(recv_begin(ch.b, &kind), 0);
        ASSERT_EQ(kind, kind_data);
        data_arg* value = nullptr;
        // The body call creates the argument that fits the received type and also consumes the
        // message end, so no recv_end follows. The caller deletes the argument.
        ASSERT_EQ(recv_data_message_body(ch.b, &value), 0);
        EXPECT_EQ(static_cast<data_arg_uint64*>(value)->value, std::uint64_t(i) << 20);
        data_arg_delete(value);
    }
    // The join must come before sender_rc is read here, since the sender thread writes it.
    sender.join();
    trace_switch_on();
    EXPECT_EQ(sender_rc, 0);
}

// Bool() runs the exchange once with false and once with true as the channel's constructor
// argument.
INSTANTIATE_TEST_SUITE_P(BufferedAndUnbuffered, SocketMessages, ::testing::Bool());
