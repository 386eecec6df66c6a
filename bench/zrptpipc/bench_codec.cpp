// Encoding and decoding cost of typical messages, through memory and through
// a real socket pair (buffered and unbuffered reads), beside the raw socket
// throughput for the same bytes.
//
// Messages: a progress data message (one uint64), a listing line (one
// string), a transfer create request (30 + 143 arguments, three sources) and
// a large string of 40,000 code units.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/pipe.h"
#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/_win32/memory_endpoint.h"
#include "zrptpipc/_win32/pipe_endpoint.h"
#include "zrptpipc/cmd/message_io.h"
#include "zrptpipc/data/arg/_io.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/diag.h"

using namespace zrptpipc;

namespace {

// The values index kNames and are passed as benchmark arguments by kinds(), so they must stay
// consecutive from 0 and in the order of the names. Only transfer_create goes out as a command
// request; the other kinds are data messages.
enum message_kind { progress = 0, listing_line = 1, transfer_create = 2, large_string = 3 };
const char* const kNames[] = {"progress", "listing_line", "transfer_create", "large_string"};

// ---- the messages ---------------------------------------------------------------

std::unique_ptr<cmd::Message> make_transfer_request() {
    auto m = cmd::Message::request(cmd::operation::create::transfer, 1, 0);
    m->set_sequence(42);
    m->set_bool("O15", true);
    m->set_bool("O16", true);
    m->set_bool("O17", true);
    m->set_nts("O18", u".part.");
    m->set_nts("O19", u"RAND");
    m->set_uint16("O21", 6);
    m->set_bool("O30", false);
    m->set_uint32("T2", 12);
    m->set_uint32("T3", 22);
    m->set_bool("T6", true);
    m->set_bool("T8", true);
    m->set_bool("T9", false);
    m->set_bool("T19", true);
    m->set_nts("T20", u"/home/user/.local/share/VormelTessalyDownloader/resume.rec");
    m->set_bool("T22", false);
    m->set_nts("T29", u"/home/user/Downloads/prepared");
    m->set_nts("T30", u"files.example.com");
    m->set_uint16("T31", 22);
    // Each call adds one more value under the same name, so T32 ends up with three sources.
    for (const char16_t* source : {u"/session/0001/report.pdf", u"/session/0001/photos", u"/session/0001/notes.txt"})
        m->append_nts("T32", source);
    m->set_bool("T128", true);
    m->set_bool("T129", true);
    m->set_uint64("T133", 0);
    return m;
}

// The caller owns the result and must release it with data_arg_delete.
data_arg* make_data_arg(message_kind kind) {
    if (kind == progress) {
        auto* a = data_arg_uint64_new();
        a->term_id = 1;
        a->op_id = 2;
        data_arg_uint64_set(a, 987654321);
        return a;
    }
    auto* a = data_arg_nts_new();
    a->term_id = 1;
    a->op_id = 2;
    if (kind == listing_line)
        data_arg_nts_set(a, u"-rw-r--r-- 1 user group 1048576 2026-12-20 23:00:00.000000000 +0000 report.pdf");
    else
        data_arg_nts_set(a, std::u16string(40000, u'x'));
    return a;
}

// Encodes one message of `kind` on `filter`.
struct encoder {
    message_kind kind;
    data_arg* arg = nullptr;
    std::unique_ptr<cmd::Message> request;
    // Exactly one of request and arg gets set, and operator() picks its send function by that. The
    // message is built here once, so the timed loops pay for encoding only.
    explicit encoder(message_kind k) : kind(k) {
        if (kind == transfer_create)
            request = make_transfer_request();
        else
            arg = make_data_arg(kind);
    }
    // arg is a raw owning pointer. The unique_ptr beside it makes the struct non-copyable, so arg
    // cannot be released twice.
    ~encoder() { data_arg_delete(arg); }
    int operator()(ipc_filter* filter) const {
        return request ? cmd::send_message(filter, *request) : send_data_message(filter, arg);
    }
};

// Decodes one message of `kind`: the data messages through the frame and
// data argument functions, the request as the proxy receives it.
int decode(message_kind kind, ipc_filter* filter) {
    if (kind == transfer_create) {
        cmd::Received in = cmd::receive_message(filter, cmd::Peer::proxy);
        return in ? 0 : -1;
    }
    // The frame byte has to be taken off the stream before the body can be read; its value is not
    // used here.
    std::uint8_t frame;
    if (recv_begin(filter, &frame) != 0)
        return -1;
    data_arg* arg = nullptr;
    const int rc = recv_data_message_body(filter, &arg);
    // Released inside the timed call, so the decode figures include freeing the argument.
    data_arg_delete(arg);
    return rc;
}

// Encodes one message into memory and returns its wire bytes. The decoding and raw benchmarks use
// them as input, and BM_EncodeSocket needs only their size.
std::vector<std::uint8_t> encoded(message_kind kind) {
    memory_endpoint memory;
    ipc_filter* filter = ipc_filter_create(0, &memory, &memory);
    encoder{kind}(filter);
    ipc_filter_delete(filter);
    return memory.bytes();
}

// Call it after the timing loop, when the iteration count is final: 1000 iterations of a 100-byte
// message report 100,000 bytes.
void count(benchmark::State& state, std::size_t message_size) {
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations() * message_size));
    state.counters["msg_bytes"] = double(message_size);
}

// ---- socket plumbing -------------------------------------------------------------

struct socket_pair {
    int fds[2] = {-1, -1};
    // The struct does not close its descriptors. Each benchmark closes the ends it has not given
    // to a PipeStream.
    socket_pair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
};

// Writes `message` over and over (whole copies in one buffer) until the
// reading side goes away.
class feeder {
public:
    feeder(int fd, const std::vector<std::uint8_t>& message) {
        // The message must not be empty, because its size is the divisor. A 100-byte message gives
        // 262144 / 100 = 2621 copies; one above 256 KiB gives a single copy. Whole copies keep the
        // stream on message boundaries when the chunk is sent again.
        const std::size_t copies = std::max<std::size_t>(1, (256 * 1024) / message.size());
        for (std::size_t i = 0; i < copies; ++i)
            chunk_.insert(chunk_.end(), message.begin(), message.end());
        // Started only after chunk_ is complete, so the thread can read it without a lock. The
        // thread uses this object, so join() must come before destruction.
        thread_ = std::thread([this, fd] {
            for (;;) {
                std::size_t done = 0;
                while (done < chunk_.size()) {
                    // A send may take only part of the rest, hence the offset. With MSG_NOSIGNAL a
                    // vanished reader gives an error, which ends the thread, instead of a SIGPIPE
                    // that would end the process.
                    const ssize_t n = ::send(fd, chunk_.data() + done, chunk_.size() - done, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    done += std::size_t(n);
                }
            }
        });
    }
    // Returns only once a send has failed, so shut down the reading end first or this blocks
    // forever.
    void join() { thread_.join(); }

private:
    std::vector<std::uint8_t> chunk_;
    std::thread thread_;
};

// Reads and drops everything until the writing side goes away.
class drain {
public:
    // Keeps emptying the socket so that the encoder under test does not stall on a full buffer.
    explicit drain(int fd) {
        thread_ = std::thread([fd] {
            std::vector<std::uint8_t> sink(256 * 1024);
            while (::recv(fd, sink.data(), sink.size(), 0) > 0) {
            }
        });
    }
    // Returns only after recv reports end of stream or an error, so the writer must be shut down
    // first.
    void join() { thread_.join(); }

private:
    std::thread thread_;
};

// ---- benchmarks ------------------------------------------------------------------

void BM_EncodeMemory(benchmark::State& state) {
    const auto kind = message_kind(state.range(0));
    state.SetLabel(kNames[kind]);
    trace_switch_off();
    encoder encode(kind);
    memory_endpoint memory;
    ipc_filter* filter = ipc_filter_create(0, &memory, &memory);
    for (auto _ : state) {
        // Without this the endpoint would grow with every iteration, and count() below would see
        // more than one message.
        memory.clear();
        if (encode(filter) != 0)
            state.SkipWithError("encode failed");
    }
    count(state, memory.bytes().size());
    ipc_filter_delete(filter);
}

void BM_DecodeMemory(benchmark::State& state) {
    const auto kind = message_kind(state.range(0));
    state.SetLabel(kNames[kind]);
    trace_switch_off();
    // Encoded once outside the loop, so only decoding is timed.
    const auto bytes = encoded(kind);
    memory_endpoint memory(bytes.data(), bytes.size());
    ipc_filter* filter = ipc_filter_create(0, &memory, &memory);
    for (auto _ : state) {
        // Goes back to the start so that each iteration decodes the same bytes.
        memory.rewind();
        if (decode(kind, filter) != 0)
            state.SkipWithError("decode failed");
    }
    count(state, bytes.size());
    ipc_filter_delete(filter);
}

void BM_EncodeSocket(benchmark::State& state) {
    const auto kind = message_kind(state.range(0));
    state.SetLabel(kNames[kind]);
    trace_switch_off();
    socket_pair pair;
    platform::PipeStream writer(pair.fds[0]);
    drain reader(pair.fds[1]);
    pipe_endpoint end(writer);
    ipc_filter* filter = ipc_filter_create(0, &end, &end);
    encoder encode(kind);
    for (auto _ : state)
        if (encode(filter) != 0)
            state.SkipWithError("encode failed");
    // The socket keeps no record of the message size, so the message is encoded once more in
    // memory to get it.
    count(state, encoded(kind).size());
    // Ends the stream for the drain; joining before this would wait forever.
    writer.shutdown();
    reader.join();
    ::close(pair.fds[1]);
    ipc_filter_delete(filter);
}

// range(1): 1 = buffered PipeStream reads, 0 = one recv per codec read.
void BM_DecodeSocket(benchmark::State& state) {
    const auto kind = message_kind(state.range(0));
    const bool buffered = state.range(1) != 0;
    state.SetLabel(std::string(kNames[kind]) + (buffered ? " buffered" : " unbuffered"));
    trace_switch_off();
    const auto bytes = encoded(kind);
    socket_pair pair;
    platform::PipeStream reader(pair.fds[1], buffered);
    feeder writer(pair.fds[0], bytes);
    pipe_endpoint end(reader);
    ipc_filter* filter = ipc_filter_create(0, &end, &end);
    for (auto _ : state)
        if (decode(kind, filter) != 0)
            state.SkipWithError("decode failed");
    count(state, bytes.size());
    // The feeder is normally blocked in send on a full socket. The shutdown makes that send fail,
    // which lets the join return.
    reader.shutdown();
    writer.join();
    ::close(pair.fds[0]);
    ipc_filter_delete(filter);
}

// The same bytes without the codec: recv calls of up to 64 KiB until one
// message's worth has arrived.
void BM_RawSocket(benchmark::State& state) {
    const auto kind = message_kind(state.range(0));
    state.SetLabel(kNames[kind]);
    const auto bytes = encoded(kind);
    socket_pair pair;
    feeder writer(pair.fds[0], bytes);
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t carry = 0;  // bytes of the next message already received
    for (auto _ : state) {
        // Bytes left over from the last recv count first. With 100-byte messages, a recv of 250
        // leaves carry at 150; the next iteration needs no recv and leaves 50, and the one after
        // must receive again.
        std::size_t got = carry;
        while (got < bytes.size()) {
            const ssize_t n = ::recv(pair.fds[1], buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            got += std::size_t(n);
        }
        carry = got - bytes.size();
        // Stops the compiler from treating the received data as unused.
        benchmark::DoNotOptimize(buffer.data());
    }
    count(state, bytes.size());
    ::shutdown(pair.fds[1], SHUT_RDWR);
    // The shutdown above makes the feeder's send fail. The descriptors are closed only after the
    // join, so the thread cannot write to a reused number.
    writer.join();
    ::close(pair.fds[0]);
    ::close(pair.fds[1]);
}

void kinds(benchmark::internal::Benchmark* b) {
    for (int k = progress; k <= large_string; ++k)
        b->Arg(k);
}

// Runs each kind buffered and then unbuffered, eight runs in all; the second value arrives as
// range(1).
void kinds_buffered(benchmark::internal::Benchmark* b) {
    for (int k = progress; k <= large_string; ++k)
        for (int buffered : {1, 0})
            b->Args({k, buffered});
}

}  // namespace

BENCHMARK(BM_EncodeMemory)->Apply(kinds);
BENCHMARK(BM_DecodeMemory)->Apply(kinds);
// Sending can block on the drain, and CPU time would leave that waiting out, so this one is
// measured by wall clock.
BENCHMARK(BM_EncodeSocket)->Apply(kinds)->UseRealTime();
BENCHMARK(BM_DecodeSocket)->Apply(kinds_buffered);
BENCHMARK(BM_RawSocket)->Apply(kinds);

BENCHMARK_MAIN();
