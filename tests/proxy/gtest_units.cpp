// The proxy's parts on their own: the wire reader against hostile input,
// remote path splitting, records, faults bookkeeping and the token bucket.
#include "proxy/Faults.h"
#include "proxy/RateLimiter.h"
#include "proxy/RecordFile.h"
#include "proxy/SafePath.h"
#include "proxy/WireReader.h"
#include "proxy/WireWriter.h"

#include "support_proxy_peer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using namespace proxy;

namespace {

WireReader::Source from(const std::string& bytes, std::size_t piece = 3) {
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

}  // namespace

TEST(Wire, EncodesTheDocumentedBytes) {
    WireMessage close;
    close.kind = kRequest;
    close.command = 0x017F0000;
    close.sequence = 7;
    close.term_id = 3;
    EXPECT_EQ(WireWriter::encode(close), hex("01 40 E3 80 00 00 7F 01 E3 90 E2 80 07 00 E2 90 E2 80 03 00 E2 90 01 50 "));
    std::string s;
    WireArg text = WireArg::str(u"ab");
    WireWriter::put_argument(s, text);
    EXPECT_EQ(s.substr(s.size() - 14), hex("FE 80 03 00 61 00 62 00 00 00 FE 90 03 00 "));
}

TEST(Wire, ReadsBackEveryArgumentType) {
    WireMessage m;
    m.kind = kRequest;
    m.command = 0x02010100;
    m.sequence = 9;
    m.term_id = 1;
    m.op_id = 0;
    WireArg seq;
    seq.type = type_id::kSeqUint16;
    seq.numbers = {19, 13, 1, 2};
    WireArg names;
    names.type = type_id::kNseqNts;
    names.texts = {u"/session/a b", u""};
    WireArg null_text;
    null_text.type = type_id::kNts;
    m.args = {WireArg::boolean(true), WireArg::u8(200), WireArg::u16(65535), WireArg::u32(0xDEADBEEF),
              WireArg::u64(~0ull), WireArg::str(u"h\u00e9llo"), WireArg::time({1, 2, 3, 4, 5, 124, 6, 7, 0}), seq,
              names, null_text};
    WireReader reader(from(WireWriter::encode(m)));
    WireMessage back;
    ASSERT_TRUE(reader.read(back)) << reader.error();
    ASSERT_EQ(back.args.size(), m.args.size());
    EXPECT_EQ(back.value(2), 200u);
    EXPECT_EQ(back.value(3), 65535u);
    EXPECT_EQ(back.value(4), 0xDEADBEEFu);
    EXPECT_EQ(back.value(5), ~0ull);
    EXPECT_EQ(back.text(6), u"h\u00e9llo");
    EXPECT_EQ(back.args[6].tm[5], 124);
    EXPECT_EQ(back.args[7].numbers, seq.numbers);
    EXPECT_EQ(back.args[8].texts, names.texts);
    EXPECT_EQ(back.present(10), nullptr);
}

TEST(Wire, RefusesMalformedInput) {
    WireMessage m;
    m.kind = kRequest;
    m.command = 0x01030100;
    m.term_id = 1;
    m.args = {WireArg::str(u"host"), WireArg::u16(22)};
    const std::string good = WireWriter::encode(m);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string bad_footer = good;
    bad_footer[9] = static_cast<char>(0x80);  // footer of the command id without its closing bit
    std::string long_string = good;
    long_string[long_string.find(hex("FE 80 ")) + 2] = static_cast<char>(0x10);  // L no longer matches the footer
    std::string bad_kind = good;
    bad_kind[0] = 0x07;
    std::string bad_end = good;
    bad_end[bad_end.size() - 2] = 0x02;
    WireArg odd;
    odd.type = 0x01990000;
    odd.absent = false;
    std::string unknown_type;
    WireMessage u = m;
    u.args = {odd};
    unknown_type = WireWriter::encode(u);
    const Case cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() - 1)},
        {"bad footer", bad_footer},
        {"string length mismatch", long_string},
        {"unknown kind", bad_kind},
        {"end of another kind", bad_end},
        {"unknown argument type", unknown_type},
        {"bool of value 2", hex("01 40 E3 80 00 00 03 01 E3 90 E2 80 01 00 E2 90 E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 00 01 01 E3 90 E0 80 02 E0 90 ")},
    };
    for (const auto& c : cases) {
        WireReader reader(from(c.bytes));
        WireMessage out;
        EXPECT_FALSE(reader.read(out)) << c.what;
    }
    WireReader ok(from(good));
    WireMessage out;
    EXPECT_TRUE(ok.read(out));
}

TEST(Wire, NestedSequenceCountIsBounded) {
    // A growable sequence that claims four billion strings is refused at once.
    std::string msg = hex("01 40 E3 80 00 01 01 02 E3 90 E2 80 01 00 E2 90 E2 80 01 00 E2 90 E2 80 00 00 E2 90 "
                          "E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 12 22 01 E3 90 E0 80 00 E0 90 "
                          "E3 80 FF FF FF FF E3 90 E3 80 FF FF FF FF E3 90 ");
    WireReader reader(from(msg));
    WireMessage out;
    EXPECT_FALSE(reader.read(out));
    EXPECT_EQ(reader.error(), "sequence too long");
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
