/*
 * Converts between hex text and bytes, builds filters over memory or a socket pair, and captures
 * trace output for the tests. A memory channel uses one endpoint for both directions, so written
 * bytes can be read back, while a socket channel joins two filters, each with its own stream.
 * Trace capture goes through a single list shared by the whole process, so only one recorder
 * should be alive at a time.
 */
#include "support_codec.h"

#include <sys/socket.h>

#include <cstdio>
#include <cwchar>

#include "platform/platform.h"
#include "zrptpipc/diag.h"

namespace codec_test {

bytes hex(const std::string& text) {
    bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        // The first digit waits for its partner: E then 2 gives 14 * 16 + 2 = 226. Other
        // characters are skipped, and an unpaired last digit is dropped.
        if (high < 0) {
            high = v;
        } else {
            out.push_back(std::uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

std::string to_hex(const bytes& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        // A space, two digits and the terminator fill the four-byte buffer exactly.
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        out += buf;
    }
    return out;
}

memory_channel::memory_channel() : filter(zrptpipc::ipc_filter_create(1, &memory, &memory)) {}

memory_channel::memory_channel(const bytes& input) : memory_channel() { memory.assign(input.data(), input.size()); }

memory_channel::~memory_channel() { zrptpipc::ipc_filter_delete(filter); }

socket_channel::socket_channel(bool buffered_reads) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        ADD_FAILURE() << "socketpair failed";
        return;
    }
    stream_a = std::make_unique<platform::PipeStream>(fds[0], buffered_reads);
    stream_b = std::make_unique<platform::PipeStream>(fds[1], buffered_reads);
    end_a = std::make_unique<zrptpipc::pipe_endpoint>(*stream_a);
    end_b = std::make_unique<zrptpipc::pipe_endpoint>(*stream_b);
    a = zrptpipc::ipc_filter_create(2, end_a.get(), end_a.get());
    b = zrptpipc::ipc_filter_create(1, end_b.get(), end_b.get());
}

socket_channel::~socket_channel() {
    // The filters go first, while the endpoints and streams they were built on still exist as
    // members.
    zrptpipc::ipc_filter_delete(a);
    zrptpipc::ipc_filter_delete(b);
}

namespace {

std::vector<trace_line> g_lines;

// A print function is not told its slot, so each table entry needs its own instance with the
// number built in.
template <int Slot>
void record(const wchar_t* module, std::uint32_t line, const wchar_t* message) {
    g_lines.push_back(trace_line{Slot, module, line, message});
}

constexpr zrptpipc::print_table kRecording = {
    {record<0>, record<1>, record<2>, record<3>, record<4>, record<5>, record<6>, record<7>}};

}  // namespace

trace_recorder::trace_recorder() {
    g_lines.clear();
    zrptpipc::install_print_table(&kRecording);
    zrptpipc::trace_switch_on();
}

trace_recorder::~trace_recorder() {
    zrptpipc::install_print_table(nullptr);
    // Tracing is left on even if the test switched it off.
    zrptpipc::trace_switch_on();
    g_lines.clear();
}

// This refers to the live list, which changes with further traces, whereas slot returns a copy.
const std::vector<trace_line>& trace_recorder::lines() const { return g_lines; }

std::vector<trace_line> trace_recorder::slot(int slot) const {
    std::vector<trace_line> out;
    for (const auto& l : g_lines)
        if (l.slot == slot)
            out.push_back(l);
    return out;
}

void trace_recorder::clear() { g_lines.clear(); }

std::wstring thread_prefix() {
    wchar_t buf[32];
    // Four digits is a minimum: id 0x1A2B3 prints all five.
    std::swprintf(buf, 32, L"%04X:", platform::current_thread_id());
    return buf;
}

}  // namespace codec_test
