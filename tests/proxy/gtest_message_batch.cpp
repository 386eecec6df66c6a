// The batch copies the bytes of values it has encoded before: what it gives
// must be exactly what the codec writes for each value on its own.
#include "proxy/MessageBatch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Value {
    enum Kind { U32, U64, Text } kind;
    std::uint64_t number;
    std::string text;
};

// Each value through a batch of its own, which has seen nothing before.
std::string encoded_alone(const Value& v) {
    proxy::MessageBatch b(3, 9);
    const bool ok = v.kind == Value::U32   ? b.add_uint32(static_cast<std::uint32_t>(v.number))
                    : v.kind == Value::U64 ? b.add_uint64(v.number)
                                           : b.add_text(v.text);
    EXPECT_TRUE(ok);
    return b.bytes();
}

}  // namespace

TEST(MessageBatch, RepeatedValuesGiveTheCodecsOwnBytes) {
    // The events of a few files as a transfer sends them, with values that
    // come again, more of them than the batch keeps, and texts that differ
    // only after their start.
    std::vector<Value> values;
    for (int file = 0; file < 12; ++file) {
        const std::string name = "tree/d" + std::to_string(file % 3) + "/ф" + std::to_string(file);
        const std::uint64_t size = file % 2 ? 16384 : 1000 + file;
        values.push_back({Value::U32, 0x04800000, ""});
        values.push_back({Value::Text, 0, name});
        values.push_back({Value::U64, size, ""});
        values.push_back({Value::U32, 0x04200000, ""});
        values.push_back({Value::U64, size, ""});
        values.push_back({Value::U32, 0x04400000u + static_cast<std::uint32_t>(file), ""});
        values.push_back({Value::Text, 0, name});
    }
    proxy::MessageBatch batch(3, 9);
    std::string expected;
    for (const auto& v : values) {
        expected += encoded_alone(v);
        ASSERT_TRUE(v.kind == Value::U32   ? batch.add_uint32(static_cast<std::uint32_t>(v.number))
                    : v.kind == Value::U64 ? batch.add_uint64(v.number)
                                           : batch.add_text(v.text));
        ASSERT_EQ(batch.bytes(), expected) << "after " << v.kind << " " << v.number << " " << v.text;
    }
    // A batch that was cleared in between still gives the same bytes.
    batch.clear();
    ASSERT_TRUE(batch.add_text(values[1].text));
    EXPECT_EQ(batch.bytes(), encoded_alone(values[1]));
}
