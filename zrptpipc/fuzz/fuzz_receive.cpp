// libFuzzer entry point of the receiving side. Beside "never crash, never
// leak, never read past the input", it checks that whatever decodes encodes
// again to bytes that decode to the same thing (a trap otherwise).
#include "zrptpipc/fuzz/fuzz_receive.h"

#include <memory>
#include <vector>

#include "zrptpipc/_impl/_io.h"
#include "zrptpipc/_win32/memory_endpoint.h"
#include "zrptpipc/cmd/message_io.h"
#include "zrptpipc/codes.h"
#include "zrptpipc/data/arg/_io.h"
#include "zrptpipc/diag.h"

namespace zrptpipc::fuzz {
namespace {

// Enough to walk a long stream without letting one input run for long.
constexpr int kMaxItems = 512;

// One endpoint is both the source and the sink of the filter, so what is sent through a channel
// can be received from it again. The endpoint is declared first because the filter is created with
// its address, and the destructor body deletes the filter while the endpoint still exists.
struct channel {
    memory_endpoint memory;
    ipc_filter* filter;
    channel() : filter(ipc_filter_create(0, &memory, &memory)) {}
    channel(const std::uint8_t* data, std::size_t size) : memory(data, size),
        filter(ipc_filter_create(0, &memory, &memory)) {}
    ~channel() { ipc_filter_delete(filter); }
};

// Unlike assert, this stays active when NDEBUG is defined, and the trap ends the process so that
// libFuzzer records the input.
void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// encode(decode(x)) must be a fixed point after one round.
void check_message_round_trip(const cmd::Message& message, cmd::Peer receiver) {
    channel first;
    // A decoded message that cannot be sent is passed over; the checks below bind only messages
    // that encode.
    if (cmd::send_message(first.filter, message) != 0)
        return;
    cmd::Received again = cmd::receive_message(first.filter, receiver);
    check(static_cast<bool>(again));
    check(again.message->equals(message));
    channel second;
    check(cmd::send_message(second.filter, *again.message) == 0);
    // The comparison is between two encodings, not with the fuzz input, which may spell the same
    // content differently. bytes() keeps what has already been read, so receiving from the first
    // channel does not shorten it.
    check(second.memory.bytes() == first.memory.bytes());
}

// Stricter than the message check: here a failing write is a trap too. The argument stays the
// caller's; only the second copy is freed here.
void check_arg_round_trip(const data_arg* arg) {
    channel first;
    check(data_arg_write(first.filter, arg) == 0);
    data_arg* again = data_arg_new(arg->type_id);
    check(again != nullptr);
    check(data_arg_read(first.filter, again, nullptr) == 0);
    // Left-over bytes would mean that the writer and the reader disagree on the argument's length.
    check(first.memory.unread() == 0);
    channel second;
    check(data_arg_write(second.filter, again) == 0);
    check(second.memory.bytes() == first.memory.bytes());
    data_arg_delete(again);
}

void messages(ipc_filter* filter, cmd::Peer receiver) {
    for (int i = 0; i < kMaxItems; ++i) {
        cmd::Received in = cmd::receive_message(filter, receiver);
        if (!in)
            return;
        check(in.error == 0);
        check_message_round_trip(*in.message, receiver);
    }
}

// Walks the stream below the message layer: begin, the header that the kind calls for, arguments,
// end. A kind that is neither a request, a response nor data has no header read and goes straight
// to the argument loop.
void frames(ipc_filter* filter, memory_endpoint& memory) {
    for (int i = 0; i < kMaxItems; ++i) {
        std::uint8_t kind;
        if (recv_begin(filter, &kind) != 0)
            return;
        if (kind == kind_cmdreq) {
            cmdreq_header header;
            if (recv_cmdreq_header(filter, &header) != 0)
                return;
        } else if (kind == kind_cmdresp) {
            cmdresp_header header;
            if (recv_cmdresp_header(filter, &header) != 0)
                return;
        }
        if (kind == kind_data) {
            data_arg* arg = nullptr;
            if (recv_data_message_body(filter, &arg) != 0)
                return;
            check(arg != nullptr);
            check_arg_round_trip(arg);
            data_arg_delete(arg);
            continue;
        }
        // Arguments of whatever type the wire announces, up to the end token.
        for (int n = 0; n < kMaxItems && memory.unread() > 2; ++n) {
            const std::size_t at = memory.read_position();
            // A peek that consumes nothing: when the container flag is set the loop stops and
            // recv_end still finds its token whole.
            const std::uint8_t next_flags = memory.bytes()[at + 1];
            if (next_flags & flag_container)
                break;
            data_header header;
            if (read_data_header(filter, &header) != 0)
                return;
            data_arg* arg = data_arg_new(header.type_id);
            // The type id came from the input, so a null only ends the run. In data_args the ids
            // come from kTypes, and there a null is a trap.
            if (!arg)
                return;
            const int rc = data_arg_read(filter, arg, &header);
            if (rc == 0)
                check_arg_round_trip(arg);
            // Freed before rc is tested, so that the failing path does not leak it.
            data_arg_delete(arg);
            if (rc != 0)
                return;
        }
        if (recv_end(filter) != 0)
            return;
    }
}

// The order counts, as selector + i indexes it modulo 10: selector 3 starts at uint32, and its
// item 8 is 11 % 10 = 1, uint8.
constexpr std::uint32_t kTypes[] = {type_id_bool,   type_id_uint8, type_id_uint16,     type_id_uint32,
                                    type_id_uint64, type_id_nts,   type_id_tm,         type_id_seq_uint16,
                                    type_id_seq_nts, type_id_nseq_nts};

void data_args(ipc_filter* filter, std::uint8_t selector) {
    for (int i = 0; i < kMaxItems; ++i) {
        data_arg* arg = data_arg_new(kTypes[(selector + i) % std::size(kTypes)]);
        check(arg != nullptr);
        const int rc = data_arg_read(filter, arg, nullptr);
        if (rc == 0)
            check_arg_round_trip(arg);
        data_arg_delete(arg);
        if (rc != 0)
            return;
    }
}

void tokens(ipc_filter* filter, std::uint8_t selector) {
    for (int i = 0; i < kMaxItems; ++i) {
        int rc = 0;
        std::uint8_t u8;
        std::uint16_t u16;
        std::uint32_t u32;
        std::uint64_t u64;
        switch ((selector + i) % 7) {
        case 0: rc = read_bool(filter, &u8); break;
        case 1: rc = read_uint8(filter, &u8); break;
        case 2: rc = read_uint16(filter, &u16); break;
        case 3: rc = read_uint32(filter, &u32); break;
        case 4: rc = read_uint64(filter, &u64); break;
        case 5: {
            // Two phases with a buffer of the announced size.
            std::uint32_t length = 0;
            bool is_null;
            // A null buffer asks for the length alone, so this first call must not return 0.
            if (read_nts(filter, nullptr, &length, &is_null) == 0)
                __builtin_trap();
            check(length <= 0xFFFF);
            // The extra element leaves room for the terminator and keeps data() non-null at length
            // 0, where a null pointer would ask for the length again.
            std::vector<char16_t> buffer(length + 1);
            rc = read_nts(filter, buffer.data(), &length, &is_null);
            if (rc == 0)
                check(buffer[length] == u'\0');
            break;
        }
        default: {
            // A small fixed buffer: too short a buffer must fail cleanly.
            char16_t buffer[4];
            std::uint32_t length = 4;
            bool is_null;
            rc = read_nts(filter, buffer, &length, &is_null);
            // On success the reported length must leave at least one of the four elements for the
            // terminator.
            if (rc == 0)
                check(length < 4);
            break;
        }
        }
        // A too-short buffer leaves the string pending; anything else ends the stream.
        if (rc != 0 && !filter->string_pending)
            return;
    }
}

}  // namespace

int receive_any(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    trace_switch_off();
    const std::uint8_t control = data[0];
    const std::uint8_t selector = size > 1 ? data[1] : 0;
    channel ch(data + 1, size - 1);
    if (control & one_byte_reads)
        ch.memory.set_read_chunk(1);
    // The low seven bits are reduced modulo 5, so every control byte selects a mode: 0x87 turns on
    // one-byte reads and 7 % 5 = 2 picks frames. The default branch is reached by tokens alone.
    switch (static_cast<mode>((control & 0x7F) % static_cast<std::uint8_t>(mode::count))) {
    case mode::client_messages: messages(ch.filter, cmd::Peer::client); break;
    case mode::proxy_messages: messages(ch.filter, cmd::Peer::proxy); break;
    case mode::frames: frames(ch.filter, ch.memory); break;
    case mode::data_args: data_args(ch.filter, selector); break;
    default: tokens(ch.filter, selector); break;
    }
    return 0;
}

}  // namespace zrptpipc::fuzz

// libFuzzer finds this function by its unmangled name, hence the C linkage. receive_any returns 0
// on both of its paths, as libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return zrptpipc::fuzz::receive_any(data, size);
}
