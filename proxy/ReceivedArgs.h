// Reads the arguments of a received message by label, with the fallback the
// proxy uses when the client left one absent. Message's getters fail on an
// absent value instead; the proxy only needs "the value, or this default".
#pragma once

#include "zrptpipc/cmd/message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace proxy {

class ReceivedArgs {
public:
    explicit ReceivedArgs(const zrptpipc::cmd::Message& message) : m_(message) {}

    bool present(std::string_view label) const { return m_.is_present(label); }
    bool flag(std::string_view label, bool fallback = false) const;
    std::uint16_t u16(std::string_view label, std::uint16_t fallback = 0) const;
    std::uint32_t u32(std::string_view label, std::uint32_t fallback = 0) const;
    std::uint64_t u64(std::string_view label, std::uint64_t fallback = 0) const;
    // UTF-8; empty when absent or a null string.
    std::string text(std::string_view label) const;
    // Elements of a sequence as sent, whatever its absent flag says.
    std::vector<std::string> texts(std::string_view label) const;
    std::vector<std::uint16_t> numbers(std::string_view label) const;

private:
    const zrptpipc::cmd::Message& m_;
};

}  // namespace proxy
