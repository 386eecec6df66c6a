// The receiving side of the codec fed with an arbitrary byte stream. The
// first byte picks what reads the rest (see fuzz_receive.cpp); seeds are
// written by make_seeds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrptpipc::fuzz {

enum class mode : std::uint8_t {
    client_messages = 0,  // whole messages as the client receives them
    proxy_messages = 1,   // whole messages as the proxy receives them
    frames = 2,           // begin, a header by kind, data arguments, end
    data_args = 3,        // data arguments of the types the next byte names
    tokens = 4,           // single tokens and the two-phase string read
    count = 5,
};

// Bit 7 of the first byte: read the stream one byte per call.
inline constexpr std::uint8_t one_byte_reads = 0x80;

int receive_any(const std::uint8_t* data, std::size_t size);

}  // namespace zrptpipc::fuzz
