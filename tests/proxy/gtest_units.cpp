// The proxy's parts on their own: the receiving side against hostile input,
// remote path splitting, records, faults bookkeeping and the token bucket.
#include "proxy/Channel.h"
#include "proxy/Faults.h"
#include "proxy/RateLimiter.h"
#include "proxy/RecordFile.h"
#include "proxy/SafePath.h"
#include "proxy/TransferEvents.h"
#include "proxy/MessageBatch.h"
#include "proxy/PipeSource.h"
#include "proxy/ProxySession.h"
#include "zrptpipc/_win32/memory_endpoint.h"
#include "zrptpipc/cmd/cmd.h"
#include "zrptpipc/diag.h"
#include "zrptpipc/events.h"

#include "support_proxy_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace proxy;
namespace zc = zrptpipc::cmd;
using zc::Message;

namespace {

PipeSource::Source from(const std::string& bytes, std::size_t piece = 3) {
    auto pos = std::make_shared<std::size_t>(0);
    return [bytes, pos, piece](void* buf, std::size_t n) -> long {
        std::size_t take = std::min({n, piece, bytes.size() - *pos});
        std::memcpy(buf, bytes.data() + *pos, take);
        *pos += take;
        return static_cast<long>(take);
    };
}

std::string hex(const std::string& h) {
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 3) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::unique_ptr<Message> request(std::uint32_t id, std::uint16_t seq, std::uint16_t term = 0, std::uint16_t op = 0) {
    auto m = Message::request(id, term, op);
    m->set_sequence(seq);
    return m;
}

// The client's bytes of these messages, as the codec writes them.
std::string bytes_of(std::initializer_list<const Message*> messages) {
    MessageBatch batch;
    for (const Message* m : messages) EXPECT_TRUE(batch.add(*m));
    return batch.bytes();
}

struct Served {
    bool ended = false;
    std::vector<std::unique_ptr<Message>> answers;
};

// Runs an in-process session (off the disk) over `input` and decodes what it
// wrote back as the client would.
Served serve(const PipeSource::Source& input) {
    Served out;
    std::string written;
    {
        ProxySession session(input, [&](const char* d, std::size_t n) { written.append(d, n); return true; }, false);
        out.ended = session.serve();
    }
    zrptpipc::memory_endpoint back(written.data(), written.size());
    zrptpipc::ipc_filter* filter = zrptpipc::ipc_filter_create(0, &back, &back);
    while (back.unread() > 0) {
        zc::Received r = zc::receive_message(filter, zc::Peer::client);
        if (!r) {
            ADD_FAILURE() << "the proxy wrote a message the client cannot read: " << r.error;
            break;
        }
        out.answers.push_back(std::move(r.message));
    }
    zrptpipc::ipc_filter_delete(filter);
    return out;
}

class Receive : public ::testing::Test {
protected:
    void SetUp() override { zrptpipc::trace_switch_off(); }
    void TearDown() override { zrptpipc::trace_switch_on(); }
};

}  // namespace

TEST_F(Receive, AnswersEachRequestInOrder) {
    auto begin = request(zc::proc::begin, 1);
    auto early_close = request(zc::term::close, 2, 1);
    auto create = request(zc::term::create, 3);
    // A confirmation answer nobody asked for is dropped without a word.
    auto stray = Message::response(zc::term::confirm::ctcf_known_host, 1);
    stray->set_sequence(40);
    auto working = request(zc::term::ct_is_working, 4, 1);
    auto end = request(zc::proc::end, 5);
    Served s = serve(from(bytes_of({begin.get(), early_close.get(), create.get(), stray.get(), working.get(), end.get()})));
    EXPECT_TRUE(s.ended);
    struct Expect {
        std::uint32_t id;
        std::uint16_t seq, result, term;
    };
    const Expect expected[] = {
        {zc::proc::begin, 1, 0, 0},          {zc::term::close, 2, 0xFFFF, 1}, {zc::term::create, 3, 0, 1},
        {zc::term::ct_is_working, 4, 0, 1}, {zc::proc::end, 5, 0, 0},
    };
    ASSERT_EQ(s.answers.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Message& a = *s.answers[i];
        EXPECT_EQ(a.kind(), zc::Kind::response) << i;
        EXPECT_EQ(a.id(), expected[i].id) << i;
        EXPECT_EQ(a.sequence(), expected[i].seq) << i;
        EXPECT_EQ(a.result(), expected[i].result) << i;
        EXPECT_EQ(a.term_id(), expected[i].term) << i;
    }
    bool working_now = true;
    EXPECT_EQ(s.answers[3]->get_bool("TW1", &working_now), 0);
    EXPECT_FALSE(working_now);
}

TEST_F(Receive, MalformedInputEndsTheSessionUnanswered) {
    auto begin = request(zc::proc::begin, 1);
    const std::string head = bytes_of({begin.get()});
    auto start = request(zc::term::connect::ctco_start, 2, 1);
    start->set_nts("S1", u"host");
    start->set_uint16("S2", 22);
    const std::string good = bytes_of({start.get()});
    auto patched = [&](std::string bytes, const std::string& from_hex, const std::string& to_hex) {
        std::size_t at = bytes.find(hex(from_hex));
        EXPECT_NE(at, std::string::npos) << from_hex;
        if (at != std::string::npos) bytes.replace(at, to_hex.size() / 3, hex(to_hex));
        return bytes;
    };
    auto answer = Message::response(zc::proc::begin);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1)},
        {"bad footer", patched(good, "E3 90 ", "E3 80 ")},  // the command id's footer without its closing bit
        {"string length mismatch", patched(good, "FE 80 05 00 ", "FE 80 10 00 ")},
        {"unknown kind", patched(good, "01 40 ", "07 40 ")},
        {"end of another kind", good.substr(0, good.size() - 2) + hex("02 50 ")},
        {"unknown family", patched(good, "00 01 03 01 ", "00 01 03 09 ")},
        {"argument of another type", patched(good, "E3 80 00 00 03 01 E3 90 ", "E3 80 00 00 04 01 E3 90 ")},
        {"response to a command the client sends", bytes_of({answer.get()})},
    };
    for (const auto& c : cases) {
        Served s = serve(from(head + c.bytes));
        EXPECT_FALSE(s.ended) << c.what;
        EXPECT_EQ(s.answers.size(), 1u) << c.what;  // the begin only
    }
    Served ok = serve(from(head + good));
    EXPECT_FALSE(ok.ended);  // the stream ended without process end
    ASSERT_EQ(ok.answers.size(), 2u);
    EXPECT_EQ(ok.answers[1]->result(), 0xFFFF);  // no terminal yet
    EXPECT_FALSE(serve(from("")).ended);
}

TEST_F(Receive, AMessageBeyondTheByteBudgetIsRefused) {
    // A growable sequence that claims four billion strings and keeps sending
    // them is cut off once the message passes the budget.
    auto list = request(zc::operation::create::listraw, 1, 1, 0);
    list->set_present("L3", true);
    std::string prefix = bytes_of({list.get()});
    ASSERT_GT(prefix.size(), 18u);
    prefix = prefix.substr(0, prefix.size() - 18) + hex("E3 80 FF FF FF FF E3 90 E3 80 FF FF FF FF E3 90 ");
    // Long texts, so that the codec's sequence does not grow by many small steps.
    const std::string text = hex("FE 80 00 40 ") + std::string(0x4000 * 2 - 2, 'a') + hex("00 00 FE 90 00 40 ");
    auto sent = std::make_shared<std::uint64_t>(0);
    // The stream goes on where the last read left it, whatever piece the
    // proxy asks for: the prefix, then the text over and over.
    Served s = serve([&, sent](void* buf, std::size_t n) -> long {
        auto* out = static_cast<char*>(buf);
        for (std::size_t i = 0; i < n; ++i, ++*sent)
            out[i] = *sent < prefix.size() ? prefix[*sent] : text[(*sent - prefix.size()) % text.size()];
        return static_cast<long>(n);
    });
    EXPECT_FALSE(s.ended);
    EXPECT_TRUE(s.answers.empty());
    EXPECT_GE(*sent, PipeSource::kMaxMessageBytes);  // well-formed all the way: refused for its size
    EXPECT_LE(*sent, PipeSource::kMaxMessageBytes + 65536);
}

TEST(SafePath, SplitsOnlyPathsBelowTheSession) {
    struct Case {
        std::string path;
        bool backslashes;
        std::optional<std::string> parts;
    };
    const Case cases[] = {
        {"/session", false, ""},
        {"", false, ""},
        {"/session/trip/a.jpg", false, "trip/a.jpg"},
        {"trip//./a.jpg", false, "trip/a.jpg"},
        {"\\session\\trip\\a b.txt", true, "trip/a b.txt"},
        {"\\session\\trip", false, std::nullopt},  // a backslash is part of a unix name: refused
        {"/session/../x", false, std::nullopt},
        {"/session/trip/..", false, std::nullopt},
        {"/sessionx/a", false, std::nullopt},
        {"/etc/passwd", false, std::nullopt},
        {"..\\..\\x", true, std::nullopt},
        {std::string("a\0b", 3), false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = SafePath::split_remote(c.path, c.backslashes);
        ASSERT_EQ(got.has_value(), c.parts.has_value()) << c.path;
        if (got) {
            EXPECT_EQ(SafePath::join(*got), *c.parts) << c.path;
        }
    }
}

TEST(RecordFile, RoundTripsNamesWithAnyByte) {
    std::string dir = proxytest::make_temp_dir("record");
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    {
        RecordFile r(fd, dir, "t.rec");
        r.set("trip/two  spaces.txt", {true, 10, 123, 10});
        r.set("odd\n%name", {false, 99, -5, 42});
        ASSERT_TRUE(r.save());
    }
    RecordFile back(fd, dir, "t.rec");
    ASSERT_TRUE(back.load());
    ASSERT_TRUE(back.find("trip/two  spaces.txt"));
    EXPECT_TRUE(back.find("trip/two  spaces.txt")->complete);
    ASSERT_TRUE(back.find("odd\n%name"));
    EXPECT_EQ(back.find("odd\n%name")->offset, 42u);
    EXPECT_EQ(back.find("odd\n%name")->mtime_ns, -5);
    proxytest::write_file(dir + "/bad.rec", "something else\n");
    RecordFile bad(fd, dir, "bad.rec");
    EXPECT_FALSE(bad.load());
    close(fd);
    proxytest::remove_tree(dir);
}

TEST(FaultsFile, EachLineIsTakenOnceAndRemovedFromTheFile) {
    std::string dir = proxytest::make_temp_dir("faults");
    proxytest::write_file(dir + "/faults", "busy\nfail=a b.txt:0xA008\ndrop-after=100\nbusy\n");
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    Faults f;
    f.load(fd);
    EXPECT_EQ(f.threshold("drop-after"), 100u);
    EXPECT_FALSE(f.take_threshold("drop-after", 99));
    EXPECT_TRUE(f.take_threshold("drop-after", 100));
    EXPECT_EQ(f.take_fail("a b.txt"), std::optional<std::uint16_t>(0xA008));
    EXPECT_FALSE(f.take_fail("a b.txt"));
    EXPECT_TRUE(f.take("busy"));
    EXPECT_EQ(proxytest::read_file(dir + "/faults"), "busy\n");
    EXPECT_TRUE(f.take("busy"));
    EXPECT_FALSE(f.take("busy"));
    EXPECT_EQ(proxytest::read_file(dir + "/faults"), "");
    close(fd);
    proxytest::remove_tree(dir);
}

TEST(RateLimiter, BitsAndBlocks) {
    EXPECT_EQ(RateLimiter::from_bits(0xFFFFFFFFFFFFFFFFull), 0u);
    EXPECT_EQ(RateLimiter::from_bits(8388608), 1048576u);
    RateLimiter r;
    EXPECT_EQ(r.block_size(1 << 20), 1u << 20);
    r.set_rate(4 << 20);
    r.set_server_rate(1 << 20);
    EXPECT_EQ(r.rate(), 1u << 20);
    EXPECT_LT(r.block_size(1 << 20), 1u << 20);
    // A stop request ends a wait that the bucket would make long.
    r.set_rate(1);
    r.set_server_rate(0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(r.acquire(1 << 20, [] { return true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

// A waiting acquire or ask sleeps until its event: a wake after a stop, a
// new rate or the answer ends it long before its one-second net.
TEST(Waits, EndAtTheirEventNotAtASlice) {
    using namespace std::chrono_literals;
    const auto within = [](auto&& wait) {
        const auto t0 = std::chrono::steady_clock::now();
        auto result = wait();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
        return result;
    };
    RateLimiter limiter;
    limiter.set_rate(1000);
    std::atomic<bool> stop{false};
    {
        // 100 KB at 1 kB/s: the bucket alone would wait 100 s.
        auto waiting = std::async(std::launch::async, [&] {
            return within([&] { return limiter.acquire(100000, [&] { return stop.load(); }); });
        });
        std::this_thread::sleep_for(50ms);
        stop = true;
        limiter.wake();
        EXPECT_FALSE(waiting.get());
    }
    {
        auto waiting = std::async(std::launch::async, [&] {
            return within([&] { return limiter.acquire(100000, {}); });
        });
        std::this_thread::sleep_for(50ms);
        limiter.set_rate(RateLimiter::kUnlimited);  // the new rate lets it go at once
        EXPECT_TRUE(waiting.get());
    }

    Channel channel([](const char*, std::size_t) { return true; });
    const auto question = [] { return Message::request(zc::term::confirm::ctcf_known_host, 1); };
    std::atomic<bool> cancelled{false};
    {
        auto asking = std::async(std::launch::async, [&] {
            return within([&] { return channel.ask(question(), [&] { return cancelled.load(); }); });
        });
        std::this_thread::sleep_for(50ms);
        cancelled = true;
        channel.wake();
        EXPECT_EQ(asking.get(), nullptr);
    }
    {
        // The first question of this channel has sequence 1, the second 2.
        auto asking = std::async(std::launch::async, [&] { return within([&] { return channel.ask(question()); }); });
        std::this_thread::sleep_for(50ms);
        auto answer = Message::response_to(*question());
        answer->set_sequence(2);
        EXPECT_TRUE(channel.deliver(answer));
        EXPECT_NE(asking.get(), nullptr);
    }
}

// Byte counts that come within the interval are told as one, exactly, before
// the file's next event; a count after the interval is written at once.
TEST(TransferEvents, ByteCountsWithinTheIntervalAreToldAsOneSumInTheirPlace) {
    namespace ev = zrptpipc::transfer_event;
    std::string written;
    int writes = 0;
    Channel channel([&](const char* bytes, std::size_t size) {
        written.append(bytes, size);
        ++writes;
        return true;
    });
    TransferEvents events(channel, 1, 7);
    MessageBatch expected(1, 7);
    const auto naming = [](std::uint8_t flags) { return zrptpipc::event_naming(ev::command_file, flags); };
    const auto started = [&](const char* name, std::uint64_t size) {
        expected.add_uint32(naming(ev::file_transfer_started));
        expected.add_text(name);
        expected.add_uint64(size);
    };
    const auto bytes = [&](std::uint64_t count) {
        expected.add_uint32(naming(ev::bytes_transferred));
        expected.add_uint64(count);
    };
    const auto ended = [&](const char* name) {
        expected.add_uint32(naming(ev::file_transfer_ended));
        expected.add_text(name);
    };

    ASSERT_TRUE(events.started("big.bin", 5000));
    ASSERT_TRUE(events.transferred(100));  // the first count goes out at once
    EXPECT_EQ(writes, 1);
    started("big.bin", 5000);
    bytes(100);
    EXPECT_EQ(written, expected.bytes());

    ASSERT_TRUE(events.transferred(200));
    ASSERT_TRUE(events.transferred(300));
    EXPECT_EQ(writes, 1);  // held back
    ASSERT_TRUE(events.due());
    EXPECT_GT(*events.due(), std::chrono::steady_clock::now());
    ASSERT_TRUE(events.ended("big.bin"));
    ASSERT_TRUE(events.started("small.txt", 10));
    ASSERT_TRUE(events.transferred(10));
    ASSERT_TRUE(events.ended("small.txt"));
    ASSERT_TRUE(events.flush());
    bytes(500);
    ended("big.bin");
    started("small.txt", 10);
    bytes(10);
    ended("small.txt");
    EXPECT_EQ(written, expected.bytes());
    EXPECT_FALSE(events.due());

    // Held back, then due: flush_if_old tells it once the interval is over.
    ASSERT_TRUE(events.started("late.bin", 100));
    ASSERT_TRUE(events.transferred(40));
    ASSERT_TRUE(events.due());
    std::this_thread::sleep_until(*events.due());
    const int before = writes;
    ASSERT_TRUE(events.flush_if_old());
    EXPECT_EQ(writes, before + 1);
    EXPECT_FALSE(events.due());
    started("late.bin", 100);
    bytes(40);
    EXPECT_EQ(written, expected.bytes());
}
