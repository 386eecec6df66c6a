// Shared helpers of the codec tests: byte strings, a filter over memory, a
// real socket pair, and a print table that records every trace line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pipe.h"
#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/_win32/memory_endpoint.h"
#include "zrptpipc/_win32/pipe_endpoint.h"

namespace codec_test {

using bytes = std::vector<std::uint8_t>;

// "01 40 E3 80" -> {0x01, 0x40, 0xE3, 0x80}; separators other than hex digits are skipped.
bytes hex(const std::string& text);
std::string to_hex(const bytes& data);

// A filter whose two handles are one memory endpoint: what is written can be
// read back.
struct memory_channel {
    zrptpipc::memory_endpoint memory;
    zrptpipc::ipc_filter* filter;
    memory_channel();
    explicit memory_channel(const bytes& input);
    ~memory_channel();
    memory_channel(const memory_channel&) = delete;
    memory_channel& operator=(const memory_channel&) = delete;
    const bytes& written() const { return memory.bytes(); }
};

// Two connected platform pipe streams over socketpair(2), each wrapped in an
// endpoint and a filter.
struct socket_channel {
    std::unique_ptr<platform::PipeStream> stream_a, stream_b;
    std::unique_ptr<zrptpipc::pipe_endpoint> end_a, end_b;
    zrptpipc::ipc_filter* a = nullptr;
    zrptpipc::ipc_filter* b = nullptr;
    explicit socket_channel(bool buffered_reads = true);
    ~socket_channel();
    socket_channel(const socket_channel&) = delete;
    socket_channel& operator=(const socket_channel&) = delete;
};

struct trace_line {
    int slot;
    std::wstring module;
    std::uint32_t line;
    std::wstring message;
};

// Installs a recording print table for the lifetime of the object and
// switches tracing on; restores the built-in table and the switch after.
class trace_recorder {
public:
    trace_recorder();
    ~trace_recorder();
    const std::vector<trace_line>& lines() const;
    // Lines of one slot, in order.
    std::vector<trace_line> slot(int slot) const;
    void clear();
};

// "%04X:" prefix of the calling thread, as the codec writes it.
std::wstring thread_prefix();

}  // namespace codec_test
