// Value tokens and data arguments: wire bytes, round trips of every type,
// the two-phase string read, and what malformed input leaves behind.
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support_codec.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/_io.h"
#include "zrptpipc/data/arg/bool.h"
#include "zrptpipc/data/arg/nseq/nts.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/seq/nts.h"
#include "zrptpipc/data/arg/seq/uint16.h"
#include "zrptpipc/data/arg/tm.h"
#include "zrptpipc/data/arg/uint16.h"
#include "zrptpipc/data/arg/uint32.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/data/arg/uint8.h"

using namespace zrptpipc;
using codec_test::bytes;
using codec_test::hex;
using codec_test::memory_channel;
using codec_test::to_hex;

namespace {

// Head of a present nts argument with ids 0.
const char* kNtsHead = "E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 00 12 01 E3 90 E0 80 00 E0 90";

// The first argument is taken by value, so it can be extended and returned without changing the
// caller's bytes.
bytes concat(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The length counts 16-bit units including the NUL and is sent low byte first, so "ab" has length
// 3 and six payload bytes. A null string sets the low bit of both flag bytes and has length 0,
// while an empty string has length 1 and carries just the NUL. That keeps the two apart on the
// wire.
TEST(Tokens, StringTokensHaveTheirWireBytes) {
    struct row {
        const char16_t* text;
        const char* wire;
    };
    const row rows[] = {
        {u"ab", "FE 80 03 00 61 00 62 00 00 00 FE 90 03 00"},
        {nullptr, "FE 81 00 00 FE 91 00 00"},
        {u"", "FE 80 01 00 00 00 FE 90 01 00"},
    };
    for (const auto& r : rows) {
        memory_channel ch;
        ASSERT_EQ(write_nts(ch.filter, r.text), 0);
        EXPECT_EQ(to_hex(ch.written()), to_hex(hex(r.wire)));

        std::uint32_t length = 0;
        bool is_null = false;
        // First phase: without a buffer the call consumes the header, reports the needed length
        // and fails on purpose. The payload stays in the stream for the second call.
        EXPECT_EQ(read_nts(ch.filter, nullptr, &length, &is_null), -1);
        EXPECT_EQ(platform::last_error(), error_insufficient_buffer);
        // This gives 3 for "ab", 1 for the empty string and 0 for null, the same numbers as in the
        // wire headers.
        const std::uint32_t units = r.text ? std::char_traits<char16_t>::length(r.text) + 1 : 0;
        EXPECT_EQ(length, units);
        // The filler makes a missing NUL visible, because the text compared below would then run
        // on into the x characters.
        char16_t buffer[8] = {u'x', u'x', u'x', u'x'};
        // On entry length is the buffer's capacity in units. After a successful read it is the
        // text length without the NUL, so 8 becomes 2 for "ab".
        length = 8;
        ASSERT_EQ(read_nts(ch.filter, buffer, &length, &is_null), 0);
        EXPECT_EQ(is_null, r.text == nullptr);
        if (r.text) {
            EXPECT_EQ(std::u16string(buffer), std::u16string(r.text));
            EXPECT_EQ(length, units - 1);
        }
        EXPECT_EQ(ch.memory.unread(), 0u);
        // A cleared flag means that the next string read starts with a fresh header. If it stayed
        // set, the following token would be taken for the rest of this one.
        EXPECT_EQ(ch.filter->string_pending, 0);
    }
}

// The source continues with 'c' after the two counted characters, so the writer has to supply the
// NUL itself and cannot copy it from the text.
TEST(Tokens, CountedStringWithoutNulWritesTheSameBytes) {
    memory_channel a, b;
    const std::u16string text = u"abc";
    ASSERT_EQ(write_nts(a.filter, text.data(), 2), 0);
    ASSERT_EQ(write_nts(b.filter, u"ab"), 0);
    EXPECT_EQ(a.written(), b.written());
}

TEST(Tokens, StringReadWithABufferCompletesInOneCall) {
    memory_channel ch(hex("FE 80 03 00 61 00 62 00 00 00 FE 90 03 00"));
    // Exactly two characters and the NUL fit, the smallest buffer that completes without a second
    // call.
    char16_t buffer[3];
    std::uint32_t length = 3;
    // Starts with the opposite of the expected result, so the check below proves that the call
    // stores it.
    bool is_null = true;
    ASSERT_EQ(read_nts(ch.filter, buffer, &length, &is_null), 0);
    EXPECT_EQ(length, 2u);
    EXPECT_FALSE(is_null);
    EXPECT_EQ(std::u16string(buffer), u"ab");
}

TEST(Tokens, StringBufferOneUnitShortReportsTheNeededLength) {
    memory_channel ch(hex("FE 80 03 00 61 00 62 00 00 00 FE 90 03 00"));
    char16_t buffer[3];
    std::uint32_t length = 2;
    bool is_null;
    EXPECT_EQ(read_nts(ch.filter, buffer, &length, &is_null), -1);
    EXPECT_EQ(platform::last_error(), error_insufficient_buffer);
    // The needed length replaces the capacity passed in. It is also the true size of the buffer,
    // so the same variable can go into the second call unchanged.
    EXPECT_EQ(length, 3u);
    // The pending flag tells the next call that the header has been taken and the payload comes
    // next. Without it the text's first bytes would be checked as a header.
    EXPECT_EQ(ch.filter->string_pending, 1);
    // The header stays consumed; a big enough buffer finishes the read.
    ASSERT_EQ(read_nts(ch.filter, buffer, &length, &is_null), 0);
    EXPECT_EQ(std::u16string(buffer), u"ab");
}

TEST(Tokens, ValuesRoundTripWithTheirWidths) {
    memory_channel ch;
    ASSERT_EQ(write_bool(ch.filter, true), 0);
    ASSERT_EQ(write_uint8(ch.filter, 0xAB), 0);
    ASSERT_EQ(write_uint16(ch.filter, 0xBEEF), 0);
    ASSERT_EQ(write_uint32(ch.filter, 0xDEADBEEF), 0);
    ASSERT_EQ(write_uint64(ch.filter, 0x0123456789ABCDEFull), 0);
    // Each token adds two header and two footer bytes to its payload: 1 + 4, 1 + 4, 2 + 4, 4 + 4
    // and 8 + 4, together 36.
    EXPECT_EQ(ch.written().size(), 5u + 5 + 6 + 8 + 12);
    // The last 12 bytes are the uint64 token, and its payload appears with the lowest byte first.
    EXPECT_EQ(to_hex(bytes(ch.written().end() - 12, ch.written().end())),
              "E4 80 EF CD AB 89 67 45 23 01 E4 90");
    std::uint8_t b, u8;
    std::uint16_t u16;
    std::uint32_t u32;
    std::uint64_t u64;
    // Tokens carry their type code and are checked against the type asked for, so the reads must
    // follow the order of the writes.
    ASSERT_EQ(read_bool(ch.filter, &b), 0);
    ASSERT_EQ(read_uint8(ch.filter, &u8), 0);
    ASSERT_EQ(read_uint16(ch.filter, &u16), 0);
    ASSERT_EQ(read_uint32(ch.filter, &u32), 0);
    ASSERT_EQ(read_uint64(ch.filter, &u64), 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(u64, 0x0123456789ABCDEFull);
    // The filter remembers the code of the latest token it read, here the uint64 at the end.
    EXPECT_EQ(ch.filter->last_code_received, code_uint64);
}

// A correct token for 7 would be E2 80 07 00 E2 90. Most rows spoil one part of it; the E3 row is
// a well-formed uint32 token that fails only because a uint16 was asked for.
TEST(Tokens, MalformedValueTokensFailWith65532) {
    const char* rows[] = {
        "E2 80 07 00 E2 80",  // footer without 0x10
        "E2 80 07 00 E3 90",  // footer of another code
        "E2 80 07 00 E2 10",  // footer without 0x80
        "E3 80 07 00 00 00 E3 90",  // another code than asked for
        "E2 00 07 00 E2 90",  // header without the value flag
        "E2 90 07 00 E2 90",  // a footer where the header belongs
        "FE 80 02 00 07 00 E2 90",  // a length-bearing header
    };
    for (const char* input : rows) {
        SCOPED_TRACE(input);
        // Each row gets a new channel, since a failed read can leave unread bytes behind that
        // would disturb the next row.
        memory_channel ch(hex(input));
        std::uint16_t value;
        EXPECT_EQ(read_uint16(ch.filter, &value), -1);
        EXPECT_EQ(platform::last_error(), error_malformed);
    }
}

// Header and footer must agree in code, null flag and length, and the payload must end with a NUL
// unless the string is null, in which case there is no payload at all.
TEST(Tokens, MalformedStringTokensFailWith65532) {
    const char* rows[] = {
        "FE 80 03 00 61 00 62 00 00 00 FE 80 03 00",  // footer without 0x10
        "FE 80 03 00 61 00 62 00 00 00 FE 90 02 00",  // footer length differs
        "FE 80 03 00 61 00 62 00 00 00 FE 91 03 00",  // footer null, header not
        "FE 80 02 00 61 00 62 00 FE 90 02 00",        // no NUL in the payload
        "FE 81 02 00 61 00 00 00 FE 91 02 00",        // null string with a payload
        "E2 80 03 00 E2 90",                          // not a string
    };
    for (const char* input : rows) {
        SCOPED_TRACE(input);
        memory_channel ch(hex(input));
        char16_t buffer[8];
        // Eight units are more than any row announces, so a failure cannot be blamed on the size
        // of the buffer.
        std::uint32_t length = 8;
        bool is_null;
        EXPECT_EQ(read_nts(ch.filter, buffer, &length, &is_null), -1);
        EXPECT_EQ(platform::last_error(), error_malformed);
    }
}

TEST(Tokens, TruncatedInputFailsAtEveryCut) {
    // Every proper prefix of a string token ends in a failed read, never a hang or a crash.
    const bytes whole = hex("FE 80 03 00 61 00 62 00 00 00 FE 90 03 00");
    // The token has 14 bytes, so n runs from 0, an empty stream, to 13, where just the last footer
    // byte is missing. Wherever the cut falls, the error is the end of the stream and not
    // malformed input.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        memory_channel ch(bytes(whole.begin(), whole.begin() + n));
        char16_t buffer[8];
        std::uint32_t length = 8;
        bool is_null;
        EXPECT_EQ(read_nts(ch.filter, buffer, &length, &is_null), -1) << n;
        EXPECT_EQ(platform::last_error(), error_broken_pipe) << n;
    }
}

TEST(Tokens, StringOf40000UnitsCrossesARealSocketInFull) {
    codec_test::socket_channel ch;
    // The repeating alphabet lets a lost or shifted piece show up in the comparison, which a text
    // of equal characters would hide.
    std::u16string text(40000, u'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(u'A' + i % 26);
    int write_rc = -1;
    // The payload is 80002 bytes, which may not fit into the socket's buffers. The write can then
    // block until the other side reads, so it needs its own thread.
    std::thread writer([&] { write_rc = write_nts(ch.a, text.c_str()); });
    std::uint32_t length = 0;
    bool is_null;
    // The sizing call fails as intended, but by then length holds 40001, the 40000 characters and
    // the NUL.
    EXPECT_EQ(read_nts(ch.b, nullptr, &length, &is_null), -1);
    ASSERT_EQ(length, 40001u);
    std::u16string buffer(length, u'?');
    ASSERT_EQ(read_nts(ch.b, buffer.data(), &length, &is_null), 0);
    writer.join();
    EXPECT_EQ(write_rc, 0);
    EXPECT_EQ(length, 40000u);
    // Drops the place of the NUL, so that the buffer compares equal to the original text.
    buffer.resize(length);
    EXPECT_EQ(buffer, text);
}

TEST(Tokens, StringsOf65535OrMoreCharactersAreRefused) {
    memory_channel ch;
    // With the NUL, 65534 characters make 65535 units, the largest number the 16-bit length field
    // can hold. One character more would need 65536.
    const std::u16string longest(65534, u'a'), too_long(65535, u'a');
    EXPECT_EQ(write_nts(ch.filter, longest.c_str()), 0);
    EXPECT_EQ(ch.written().size(), 8u + 2 * 65535);
    // Emptied so that the last check proves that the refused string sent nothing, not even a
    // header.
    ch.memory.clear();
    EXPECT_EQ(write_nts(ch.filter, too_long.c_str()), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);
    EXPECT_TRUE(ch.written().empty());
}

TEST(DataArg, StringSetGetAndAbsence) {
    data_arg_nts* arg = data_arg_nts_new();
    ASSERT_NE(arg, nullptr);
    EXPECT_EQ(arg->type_id, type_id_nts);
    EXPECT_EQ(arg->absent, 1);
    char16_t buffer[4];
    std::uint32_t length = 4;
    // An absent argument is reported as an error of its own, before the size of the buffer
    // matters.
    EXPECT_EQ(data_arg_nts_get(arg, buffer, &length), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);

    ASSERT_EQ(data_arg_nts_set(arg, u"abc"), 0);
    EXPECT_EQ(arg->absent, 0);
    length = 3;  // one unit short of text and NUL
    EXPECT_EQ(data_arg_nts_get(arg, buffer, &length), -1);
    EXPECT_EQ(platform::last_error(), error_insufficient_buffer);
    EXPECT_EQ(length, 4u);
    length = 0;
    // A null buffer with length 0 is the way to ask for the size: the call fails but stores 4,
    // three characters and the NUL.
    EXPECT_EQ(data_arg_nts_get(arg, nullptr, &length), -1);
    EXPECT_EQ(length, 4u);
    length = 4;
    ASSERT_EQ(data_arg_nts_get(arg, buffer, &length), 0);
    // As with the token reader, the capacity of 4 passed in comes back as the text length without
    // the NUL.
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    const std::u16string too_long(65535, u'z');
    // The length is checked before the stored text is touched, so a refused set changes nothing.
    EXPECT_EQ(data_arg_nts_set(arg, too_long), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);
    EXPECT_EQ(data_arg_nts_string(arg), u"abc");  // the old text stays

    // The cast picks the pointer overload. Setting a null pointer makes the argument absent again,
    // unlike an empty text, which would be a present value.
    ASSERT_EQ(data_arg_nts_set(arg, static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(arg->absent, 1);
    EXPECT_EQ(data_arg_nts_text(arg), nullptr);
    data_arg_nts_delete(arg);
}

TEST(DataArg, AbsentStringArgumentFromTheWireIsRefusedOnGet) {
    memory_channel ch;
    data_arg_nts out;
    data_arg_nts_init(&out);
    {
        data_arg_nts in;
        data_arg_nts_init(&in);
        ASSERT_EQ(data_arg_nts_write(ch.filter, &in), 0);  // absent: null string on the wire
    }
    ASSERT_EQ(data_arg_nts_read(ch.filter, &out, nullptr), 0);
    EXPECT_EQ(out.absent, 1);
    EXPECT_EQ(data_arg_nts_text(&out), nullptr);
    // The capacity is ample, so the failure below can come only from the absent value.
    std::uint32_t length = 16;
    char16_t buffer[16];
    EXPECT_EQ(data_arg_nts_get(&out, buffer, &length), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    data_arg_nts_clear(&out);
}

TEST(DataArg, StringArgumentWireFormAndRoundTrip) {
    memory_channel ch;
    data_arg_nts in;
    data_arg_nts_init(&in);
    ASSERT_EQ(data_arg_nts_set(&in, u"ab"), 0);
    ASSERT_EQ(data_arg_nts_write(ch.filter, &in), 0);
    // The head takes 25 bytes, three numeric tokens of 6, 6 and 8 bytes and a bool token of 5. The
    // string token adds 14, which makes 39.
    EXPECT_EQ(to_hex(ch.written()), to_hex(concat(hex(kNtsHead), hex("FE 80 03 00 61 00 62 00 00 00 FE 90 03 00"))));

    data_arg_nts out;
    data_arg_nts_init(&out);
    ASSERT_EQ(data_arg_nts_read(ch.filter, &out, nullptr), 0);
    EXPECT_EQ(out.absent, 0);
    EXPECT_EQ(data_arg_nts_string(&out), u"ab");
    // The stored length leaves out the NUL, although the length on the wire counts it.
    EXPECT_EQ(out.length, 2u);
    data_arg_nts_clear(&in);
    data_arg_nts_clear(&out);
}

TEST(DataArg, EveryTypeRoundTripsThroughTheGenericFunctions) {
    memory_channel ch;
    std::vector<data_arg*> sent;
    // The two ids differ from each other and from 0, so swapped or dropped ids are noticed when
    // the header is read back.
    auto add = [&](data_arg* a) {
        ASSERT_NE(a, nullptr);
        a->term_id = 4;
        a->op_id = 6;
        sent.push_back(a);
    };
    auto* b = data_arg_bool_new();
    data_arg_bool_set(b, true);
    add(b);
    auto* u8 = data_arg_uint8_new();
    data_arg_uint8_set(u8, 200);
    add(u8);
    auto* u16 = data_arg_uint16_new();
    data_arg_uint16_set(u16, 60000);
    add(u16);
    auto* u32 = data_arg_uint32_new();
    data_arg_uint32_set(u32, 4000000000u);
    add(u32);
    auto* u64 = data_arg_uint64_new();
    data_arg_uint64_set(u64, 1ull << 60);
    add(u64);
    auto* s = data_arg_nts_new();
    // The last character lies outside the 16-bit range and takes two units, so the text also
    // checks that surrogate pairs pass unchanged.
    data_arg_nts_set(s, u"\u00e9t\u00e9 \U0001F600");
    add(s);
    auto* t = data_arg_tm_new();
    // The -1 has to survive as a negative number, and the last field needs more than 32 bits, so a
    // narrower token would cut it.
    data_arg_tm_set(t, tm_value{1, 2, 3, 4, 5, 126, 6, 200, -1, 0xFFFFFFFFFFull});
    add(t);
    auto* q16 = data_arg_seq_uint16_new();
    for (std::uint16_t v : {22, 443, 65535})
        data_arg_seq_uint16_append(q16, v);
    add(q16);
    auto* qs = data_arg_seq_nts_new();
    // A text, a null and an empty string in one sequence: the reader must keep the last two apart.
    data_arg_seq_nts_append(qs, u"unset neg LANG");
    data_arg_seq_nts_append(qs, static_cast<const char16_t*>(nullptr));
    data_arg_seq_nts_append(qs, std::u16string_view(u""));
    add(qs);
    auto* ns = data_arg_nseq_nts_new();
    // 300 strings exceed the first capacity of 256, so both the appending side and the reading
    // side have to grow.
    for (int i = 0; i < 300; ++i)
        data_arg_nseq_nts_append(ns, std::u16string(u"/dir/") + char16_t(u'a' + i % 26));
    add(ns);

    for (auto* a : sent)
        ASSERT_EQ(data_arg_write(ch.filter, a), 0) << std::hex << a->type_id;
    // Everything was written before the first read, so the arguments lie back to back in the
    // stream. A reader that takes one byte too few or too many breaks the next argument.
    for (auto* a : sent) {
        SCOPED_TRACE(a->type_id);
        data_header header;
        // The header is read first because its type id decides which argument to create. Passing
        // it on to data_arg_read keeps that function from looking for a second header.
        ASSERT_EQ(read_data_header(ch.filter, &header), 0);
        EXPECT_EQ(header.type_id, a->type_id);
        EXPECT_EQ(header.term_id, 4);
        EXPECT_EQ(header.op_id, 6);
        data_arg* got = data_arg_new(header.type_id);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(data_arg_read(ch.filter, got, &header), 0);
        // The flag is compared with the sender's instead of a fixed 0, because appending to a
        // sequence does not mark it as present.
        EXPECT_EQ(got->absent, a->absent);
        EXPECT_EQ(got->term_id, 4);
        // The type id was checked against the sender's above, so each cast matches the concrete
        // type created for it.
        switch (a->type_id) {
        case type_id_bool: EXPECT_EQ(static_cast<data_arg_bool*>(got)->value, 1); break;
        case type_id_uint8: EXPECT_EQ(static_cast<data_arg_uint8*>(got)->value, 200); break;
        case type_id_uint16: EXPECT_EQ(static_cast<data_arg_uint16*>(got)->value, 60000); break;
        case type_id_uint32: EXPECT_EQ(static_cast<data_arg_uint32*>(got)->value, 4000000000u); break;
        case type_id_uint64: EXPECT_EQ(static_cast<data_arg_uint64*>(got)->value, 1ull << 60); break;
        case type_id_nts:
            EXPECT_EQ(data_arg_nts_string(static_cast<data_arg_nts*>(got)), u"\u00e9t\u00e9 \U0001F600");
            break;
        case type_id_tm: {
            tm_value v;
            ASSERT_EQ(data_arg_tm_get(static_cast<data_arg_tm*>(got), &v), 0);
            EXPECT_EQ(v.tm_year, 126);
            EXPECT_EQ(v.tm_yday, 200);
            EXPECT_EQ(v.tm_isdst, -1);
            EXPECT_EQ(v.extra, 0xFFFFFFFFFFull);
            break;
        }
        case type_id_seq_uint16: {
            auto* q = static_cast<data_arg_seq_uint16*>(got);
            ASSERT_EQ(q->count, 3);
            EXPECT_EQ(q->elements[2], 65535);
            break;
        }
        case type_id_seq_nts: {
            auto* q = static_cast<data_arg_seq_nts*>(got);
            ASSERT_EQ(q->count, 3);
            EXPECT_EQ(std::u16string(q->elements[0]), u"unset neg LANG");
            EXPECT_EQ(q->elements[1], nullptr);
            ASSERT_NE(q->elements[2], nullptr);
            EXPECT_EQ(q->elements[2][0], u'\0');
            break;
        }
        case type_id_nseq_nts: {
            auto* q = static_cast<data_arg_nseq_nts*>(got);
            ASSERT_EQ(q->count, 300u);
            // Element 299 ends in 'n', since 299 % 26 is 13 and 'a' + 13 is 'n'.
            EXPECT_EQ(std::u16string(q->elements[299]), u"/dir/n");
            break;
        }
        }
        data_arg_delete(got);
    }
    EXPECT_EQ(ch.memory.unread(), 0u);
    for (auto* a : sent)
        data_arg_delete(a);
}

// The size of an absent argument depends on its type alone. A null string takes 8 bytes and the tm
// value nine 32-bit tokens and a 64-bit one, 9 * 8 + 12 = 84. The fixed sequences send just a
// one-byte count token, and the growable one sends count and capacity as two tokens of 8.
TEST(DataArg, AbsentArgumentsStillCarryTheirValueTokens) {
    struct row {
        std::uint32_t type_id;
        std::size_t value_bytes;
    };
    const row rows[] = {{type_id_bool, 5},      {type_id_uint8, 5},      {type_id_uint16, 6},
                        {type_id_uint32, 8},    {type_id_uint64, 12},    {type_id_nts, 8},
                        {type_id_tm, 9 * 8 + 12}, {type_id_seq_uint16, 5}, {type_id_seq_nts, 5},
                        {type_id_nseq_nts, 16}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type_id);
        memory_channel ch;
        data_arg* a = data_arg_new(r.type_id);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->absent, 1);
        ASSERT_EQ(data_arg_write(ch.filter, a), 0);
        EXPECT_EQ(ch.written().size(), 25 + r.value_bytes);
        // Three tokens of 6, 6 and 8 bytes come first, then the two header bytes of the bool,
        // which puts its payload at index 22.
        EXPECT_EQ(ch.written()[22], 0x01);  // the absent flag's payload
        data_arg_delete(a);
    }
}

TEST(DataArg, NumericGetReportsAbsence) {
    data_arg_uint64 arg;
    data_arg_uint64_init(&arg);
    std::uint64_t value = 99;
    EXPECT_EQ(data_arg_uint64_get(&arg, &value), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    // The output is set to 0 even when the call fails, so the caller's 99 does not survive.
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(data_arg_uint64_set(&arg, 5), 0);
    ASSERT_EQ(data_arg_uint64_get(&arg, &value), 0);
    EXPECT_EQ(value, 5u);
    // Clearing also resets the value, which returns the argument to the state it had after init.
    data_arg_uint64_clear(&arg);
    EXPECT_EQ(arg.absent, 1);
    EXPECT_EQ(arg.value, 0u);
}

// The count travels in a one-byte token, so 255 is the largest number it can express. The 256th
// append is refused instead of wrapping to 0.
TEST(DataArg, FixedSequencesHoldAtMost255Elements) {
    data_arg_seq_uint16 q;
    data_arg_seq_uint16_init(&q);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(data_arg_seq_uint16_append(&q, std::uint16_t(i)), 0);
    EXPECT_EQ(data_arg_seq_uint16_append(&q, 1), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    EXPECT_EQ(q.absent, 1);  // filling a sequence leaves the flag alone

    // The string sequence has the same limit and reports it with the same error.
    data_arg_seq_nts* s = data_arg_seq_nts_new();
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(data_arg_seq_nts_append(s, u"x"), 0);
    EXPECT_EQ(data_arg_seq_nts_append(s, u"y"), -1);
    EXPECT_EQ(platform::last_error(), error_request_aborted);
    data_arg_seq_nts_delete(s);
}

TEST(DataArg, GrowableSequenceGrowsBy256AndRefusesLongStrings) {
    data_arg_nseq_nts* s = data_arg_nseq_nts_new();
    ASSERT_EQ(data_arg_nseq_nts_append(s, u"a"), 0);
    EXPECT_EQ(s->capacity, 256u);
    // Starting at 1, the loop adds 256 strings to the first one. Number 257 no longer fits the
    // capacity of 256 and raises it to 512.
    for (int i = 1; i < 257; ++i)
        ASSERT_EQ(data_arg_nseq_nts_append(s, u"b"), 0);
    EXPECT_EQ(s->count, 257u);
    EXPECT_EQ(s->capacity, 512u);
    const std::u16string too_long(65535, u'z');
    EXPECT_EQ(data_arg_nseq_nts_append(s, too_long), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);
    // The refused string is not counted, so the sequence stays usable as it was.
    EXPECT_EQ(s->count, 257u);
    data_arg_nseq_nts_delete(s);
}

// The capacity a peer sees keeps its 256 steps, but the storage doubles, so a
// long sequence is not copied once per 256 elements (quadratic time).
TEST(DataArg, GrowableSequenceStorageDoublesUnderItsCapacity) {
    data_arg_nseq_nts* s = data_arg_nseq_nts_new();
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(data_arg_nseq_nts_append(s, u""), 0);
    EXPECT_EQ(s->count, 100000u);
    // 100000 rounded up to a multiple of 256: 391 * 256 = 100096.
    EXPECT_EQ(s->capacity, 100096u);
    // Doubling from 256 passes through 65536, which is too small, and stops at 131072, the first
    // size that holds the capacity.
    EXPECT_EQ(s->allocated, 131072u);
    EXPECT_EQ(std::u16string_view(s->elements[99999]), u"");
    // Clearing gives the storage back, and the next append starts again with the first step of
    // 256.
    data_arg_nseq_nts_clear(s);
    EXPECT_EQ(s->allocated, 0u);
    ASSERT_EQ(data_arg_nseq_nts_append(s, u"again"), 0);
    EXPECT_EQ(s->capacity, 256u);
    data_arg_nseq_nts_delete(s);
}

// The string argument and both string sequences refuse a text too long to
// send, given as a view or NUL-terminated, and keep what they held.
TEST(DataArg, StringSettersRefuseTextsTooLongToSend) {
    const std::u16string too_long(65535, u'z');
    // The store function comes in as a generic lambda, so the view and the plain pointer each
    // reach their own overload.
    const auto refuses = [&](auto store, auto* arg) {
        ASSERT_EQ(store(arg, std::u16string_view(u"kept")), 0);
        // Resets the error first, so the code checked below must come from this call and cannot be
        // left over from an earlier one.
        platform::set_last_error(0);
        EXPECT_EQ(store(arg, std::u16string_view(too_long)), -1);
        EXPECT_EQ(platform::last_error(), error_malformed);
        platform::set_last_error(0);
        EXPECT_EQ(store(arg, too_long.c_str()), -1);
        EXPECT_EQ(platform::last_error(), error_malformed);
    };

    data_arg_nts* text = data_arg_nts_new();
    refuses([](data_arg_nts* a, auto t) { return data_arg_nts_set(a, t); }, text);
    // For the single argument a refused set must leave the old text in place; for the sequences
    // below, neither refused append may add an element.
    EXPECT_EQ(data_arg_nts_string(text), u"kept");
    data_arg_nts_delete(text);

    data_arg_seq_nts* seq = data_arg_seq_nts_new();
    refuses([](data_arg_seq_nts* a, auto t) { return data_arg_seq_nts_append(a, t); }, seq);
    ASSERT_EQ(seq->count, 1u);
    EXPECT_EQ(std::u16string(seq->elements[0]), u"kept");
    data_arg_seq_nts_delete(seq);

    data_arg_nseq_nts* nseq = data_arg_nseq_nts_new();
    refuses([](data_arg_nseq_nts* a, auto t) { return data_arg_nseq_nts_append(a, t); }, nseq);
    ASSERT_EQ(nseq->count, 1u);
    EXPECT_EQ(std::u16string(nseq->elements[0]), u"kept");
    data_arg_nseq_nts_delete(nseq);
}

TEST(DataArg, HostileCountsAllocateOnlyWhatArrives) {
    // nseq/nts announcing 0xFFFFFFFF elements with capacity 0xFFFFFFFF, then one string and the end.
    bytes wire = hex("E2 80 00 00 E2 90 E2 80 00 00 E2 90 E3 80 00 12 22 01 E3 90 E0 80 00 E0 90"
                     "E3 80 FF FF FF FF E3 90 E3 80 FF FF FF FF E3 90"
                     "FE 80 02 00 61 00 00 00 FE 90 02 00");
    memory_channel ch(wire);
    data_arg_nseq_nts arg;
    data_arg_nseq_nts_init(&arg);
    // The first element is read, and the search for the second meets the end of the stream. The
    // announced numbers are never used as a size to allocate.
    EXPECT_EQ(data_arg_nseq_nts_read(ch.filter, &arg, nullptr), -1);
    EXPECT_EQ(platform::last_error(), error_broken_pipe);
    // Count and capacity describe what arrived, one element and one growth step, and not what the
    // peer announced.
    EXPECT_EQ(arg.count, 1u);
    EXPECT_EQ(arg.capacity, 256u);
    // The failed read leaves the string it already took in the argument, so the caller still has
    // to clear it.
    data_arg_nseq_nts_clear(&arg);
}

TEST(DataArg, TypeIdOtherThanTheRecordsIsRefused) {
    memory_channel ch;
    data_arg_uint32 in;
    data_arg_uint32_init(&in);
    ASSERT_EQ(data_arg_uint32_write(ch.filter, &in), 0);
    data_arg_uint64 out;
    data_arg_uint64_init(&out);
    // The stream holds a complete uint32 argument. The type id in its header differs from that of
    // the receiving record, so the read is refused.
    EXPECT_EQ(data_arg_uint64_read(ch.filter, &out, nullptr), -1);
    EXPECT_EQ(platform::last_error(), error_malformed);
}

TEST(DataArg, UnknownTypeIdsAreRefusedWith87) {
    EXPECT_EQ(data_arg_new(0x01990000), nullptr);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_FALSE(data_arg_type_known(0x02010000));
    EXPECT_TRUE(data_arg_type_known(type_id_nseq_nts));
    // A bare header with an unknown type id stands in for an argument. The generic writer must
    // look the type up before it sends anything, which the empty output below confirms.
    data_arg fake{};
    fake.type_id = 0x01990000;
    memory_channel ch;
    EXPECT_EQ(data_arg_write(ch.filter, &fake), -1);
    EXPECT_EQ(platform::last_error(), error_invalid_parameter);
    EXPECT_TRUE(ch.written().empty());
}

// Both structures count years from 1900 and months from 0, so the fields are carried over without
// an offset and 11 stays December.
TEST(DataArg, TmConvertsToAndFromTheCLibraryTime) {
    std::tm time{};
    time.tm_year = 125;
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 58;
    const tm_value v = tm_value_from(time);
    EXPECT_EQ(v.tm_mon, 11);
    // std::tm has no matching field, so the conversion fills this one with 0.
    EXPECT_EQ(v.extra, 0u);
    const std::tm back = tm_value_to_tm(v);
    EXPECT_EQ(back.tm_year, 125);
    EXPECT_EQ(back.tm_sec, 58);
}

TEST(DataMessage, ProgressValueTravelsAsAFramedMessage) {
    memory_channel ch;
    data_arg_uint64 progress;
    data_arg_uint64_init(&progress);
    progress.term_id = 1;
    progress.op_id = 2;
    data_arg_uint64_set(&progress, 123456789);
    ASSERT_EQ(send_data_message(ch.filter, &progress), 0);
    // Two bytes open the message and two close it. Between them lie the 25-byte head and the
    // 12-byte uint64 token, 41 bytes in all.
    EXPECT_EQ(ch.written().size(), 2u + 25 + 12 + 2);
    EXPECT_EQ(ch.written().front(), 0x03);
    EXPECT_EQ(ch.written()[1], 0x40);

    std::uint8_t kind;
    ASSERT_EQ(recv_begin(ch.filter, &kind), 0);
    ASSERT_EQ(kind, kind_data);
    data_arg* got = nullptr;
    // The receiver does not say which type it expects; the argument is created from the type id in
    // the header and belongs to the caller.
    ASSERT_EQ(recv_data_message_body(ch.filter, &got), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->type_id, type_id_uint64);
    EXPECT_EQ(got->op_id, 2);
    EXPECT_EQ(static_cast<data_arg_uint64*>(got)->value, 123456789u);
    data_arg_delete(got);
    // The level opened by recv_begin is closed again, although the test never calls recv_end:
    // reading the body of a data message includes its end.
    EXPECT_EQ(ch.filter->recv_stack.count, 0);
}
