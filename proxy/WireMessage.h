// One ZRPTPIPC message as the proxy sees it: header, family fields and the
// data arguments in wire order. Every argument carries its own type id, so the
// proxy reads any message without a per-command record and finds an argument
// by its position.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace proxy {

enum WireKind : std::uint8_t { kRequest = 1, kResponse = 2, kData = 3 };

namespace type_id {
constexpr std::uint32_t kBool = 0x01010000;
constexpr std::uint32_t kUint8 = 0x01020000;
constexpr std::uint32_t kUint16 = 0x01030000;
constexpr std::uint32_t kUint32 = 0x01040000;
constexpr std::uint32_t kUint64 = 0x01050000;
constexpr std::uint32_t kNts = 0x01120000;
constexpr std::uint32_t kTm = 0x01130000;
constexpr std::uint32_t kSeqUint16 = 0x01210300;
constexpr std::uint32_t kSeqNts = 0x01211200;
constexpr std::uint32_t kNseqNts = 0x01221200;
}  // namespace type_id

struct WireArg {
    std::uint16_t term_id = 0;
    std::uint16_t op_id = 0;
    std::uint32_t type = 0;
    bool absent = true;
    std::uint64_t number = 0;           // bool, uint8..uint64
    std::u16string text;                // nts
    bool null_text = true;              // nts sent as a null string
    std::vector<std::uint16_t> numbers; // seq/uint16
    std::vector<std::u16string> texts;  // seq/nts, nseq/nts
    std::array<std::int32_t, 9> tm{};   // tm: struct tm order
    std::uint64_t tm_extra = 0;

    static WireArg boolean(bool v);
    static WireArg u8(std::uint8_t v);
    static WireArg u16(std::uint16_t v);
    static WireArg u32(std::uint32_t v);
    static WireArg u64(std::uint64_t v);
    static WireArg str(const std::u16string& v);
    static WireArg time(const std::array<std::int32_t, 9>& fields);
};

struct WireMessage {
    std::uint8_t kind = 0;
    std::uint32_t command = 0;  // requests and responses
    std::uint16_t sequence = 0;
    std::uint16_t result = 0;   // responses
    std::uint16_t term_id = 0;  // family fields (or the data header)
    std::uint16_t op_id = 0;
    std::vector<WireArg> args;  // a data message holds exactly one

    std::uint8_t family() const { return static_cast<std::uint8_t>(command >> 24); }

    // Argument `number` counted from 1 as in the catalogue; null when the
    // message is shorter or the argument is absent.
    const WireArg* present(std::size_t number) const;
    bool flag(std::size_t number, bool fallback = false) const;
    std::uint64_t value(std::size_t number, std::uint64_t fallback = 0) const;
    std::u16string text(std::size_t number) const;
};

// Family fields that follow the header: none, the term id, or term and op id.
int family_field_count(std::uint32_t command);

std::string to_utf8(const std::u16string& s);
std::u16string from_utf8(const std::string& s);

}  // namespace proxy
