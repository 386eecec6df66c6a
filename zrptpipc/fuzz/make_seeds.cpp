// Writes the seed corpus of fuzz_receive: one file per message or argument,
// each a mode byte followed by the bytes the codec itself encodes.
//     zrptpipc_fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "zrptpipc/_win32/memory_endpoint.h"
#include "zrptpipc/cmd/message_io.h"
#include "zrptpipc/data/arg/_io.h"
#include "zrptpipc/data/arg/nseq/nts.h"
#include "zrptpipc/data/arg/nts.h"
#include "zrptpipc/data/arg/seq/nts.h"
#include "zrptpipc/data/arg/seq/uint16.h"
#include "zrptpipc/data/arg/uint64.h"
#include "zrptpipc/diag.h"
#include "zrptpipc/fuzz/fuzz_receive.h"

using namespace zrptpipc;
using zrptpipc::fuzz::mode;

namespace {

// Set by main before any seed is made; save puts it in front of each file name.
std::string g_dir;

// The control byte is the mode with extra or-ed in: frames (2) with one_byte_reads (0x80) gives
// 0x82. The folder must already exist, since fopen creates only the file. A file that cannot be
// opened is reported and skipped, and the remaining seeds are still written.
void save(const std::string& name, mode m, const std::vector<std::uint8_t>& bytes, std::uint8_t extra = 0) {
    const std::string path = g_dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return;
    }
    const std::uint8_t control = std::uint8_t(std::uint8_t(m) | extra);
    std::fwrite(&control, 1, 1, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Every command in both directions, with a few arguments set, as the peer
// that receives it would see it.
void messages() {
    for (const auto& spec : cmd::kCommands) {
        for (cmd::Kind kind : {cmd::Kind::request, cmd::Kind::response}) {
            auto message = kind == cmd::Kind::request ? cmd::Message::request(spec.id, 3, 9)
                                                      : cmd::Message::response(spec.id, 3, 9);
            // No message for this command and kind means no seed; the loop goes on with the next
            // kind.
            if (!message)
                continue;
            message->set_sequence(7);
            for (const auto& arg : cmd::arguments(spec, kind)) {
                // The setters address an argument by prefix and number joined: a prefix "s" with
                // number 2 would give "s2".
                const std::string label = std::string(arg.prefix) + std::to_string(arg.number);
                switch (arg.type) {
                case cmd::ArgType::nts: message->set_nts(label, u"C:\\data\\\u00e9t\u00e9"); break;
                case cmd::ArgType::boolean: message->set_bool(label, true); break;
                // 2 to the power of 40 does not fit in 32 bits, so a codec that cut the value to
                // its low half would turn it into 0.
                case cmd::ArgType::uint64: message->set_uint64(label, 1ull << 40); break;
                case cmd::ArgType::nseq_nts:
                    message->append_nts(label, u"/a");
                    message->append_nts(label, u"/b");
                    break;
                case cmd::ArgType::seq_uint16: message->append_uint16(label, 22); break;
                default: break;
                }
            }
            memory_endpoint memory;
            ipc_filter* filter = ipc_filter_create(0, &memory, &memory);
            if (cmd::send_message(filter, *message) == 0) {
                // The mode names the receiver, so it is the opposite of the sender: what the
                // client does not send is saved as a client message.
                const bool client_receives = !cmd::sent_by(spec, kind, cmd::Peer::client);
                char name[64];
                // The id is padded to eight hex digits, so 0x1a as a request becomes
                // msg_0000001a_req. That is 16 characters, far below the 64 of the buffer.
                std::snprintf(name, sizeof name, "msg_%08x_%s", spec.id, kind == cmd::Kind::request ? "req" : "resp");
                save(name, client_receives ? mode::client_messages : mode::proxy_messages, memory.bytes());
                // The same bytes serve twice, once for the message reader and once for the frame
                // walk beneath it.
                save(std::string(name) + "_frames", mode::frames, memory.bytes());
            }
            ipc_filter_delete(filter);
        }
    }
}

// One filter and one endpoint serve all three streams. The endpoint is cleared after each of the
// first two seeds is saved; without that, the next file would also contain the earlier bytes.
void data() {
    memory_endpoint memory;
    ipc_filter* filter = ipc_filter_create(0, &memory, &memory);
    data_arg_uint64* progress = data_arg_uint64_new();
    // A new argument has term and op id 0, and op id 0 belongs to terminal events, so a transfer's
    // message needs both set.
    progress->term_id = 1;
    progress->op_id = 2;
    data_arg_uint64_set(progress, 123456);
    send_data_message(filter, progress);
    data_arg_nts* line = data_arg_nts_new();
    line->term_id = 1;
    line->op_id = 2;
    data_arg_nts_set(line, u"-rw-r--r-- 1 user group 1048576 2026-12-20 23:00:00.000000000 +0000 file.bin");
    send_data_message(filter, line);
    save("data_progress_and_line", mode::client_messages, memory.bytes());
    save("data_progress_and_line_1byte", mode::frames, memory.bytes(), fuzz::one_byte_reads);
    memory.clear();

    // Every argument type in one stream, for the data argument mode (selector 0 = bool first).
    std::vector<std::uint8_t> args{0};
    for (std::uint32_t type : {type_id_bool, type_id_uint8, type_id_uint16, type_id_uint32, type_id_uint64,
                               type_id_nts, type_id_tm, type_id_seq_uint16, type_id_seq_nts, type_id_nseq_nts}) {
        data_arg* arg = data_arg_new(type);
        // Types without a branch here go out as data_arg_new leaves them. Each cast is valid only
        // because the type id just used for creation matches the struct.
        if (type == type_id_nts)
            data_arg_nts_set(static_cast<data_arg_nts*>(arg), u"ab");
        if (type == type_id_seq_uint16)
            data_arg_seq_uint16_append(static_cast<data_arg_seq_uint16*>(arg), 443);
        if (type == type_id_seq_nts)
            data_arg_seq_nts_append(static_cast<data_arg_seq_nts*>(arg), u"unset neg LANG");
        if (type == type_id_nseq_nts)
            data_arg_nseq_nts_append(static_cast<data_arg_nseq_nts*>(arg), u"/src");
        data_arg_write(filter, arg);
        data_arg_delete(arg);
    }
    args.insert(args.end(), memory.bytes().begin(), memory.bytes().end());
    // On disk this begins with 3, the mode, and then the 0 that args was started with.
    save("data_args_all_types", mode::data_args, args);
    memory.clear();

    std::vector<std::uint8_t> toks{0};
    write_bool(filter, true);
    write_uint8(filter, 1);
    write_uint16(filter, 2);
    write_uint32(filter, 3);
    write_uint64(filter, 4);
    write_nts(filter, u"ab");
    // A null pointer adds the null string, which read_nts reports apart through is_null.
    write_nts(filter, nullptr);
    toks.insert(toks.end(), memory.bytes().begin(), memory.bytes().end());
    save("tokens", mode::tokens, toks);

    data_arg_uint64_delete(progress);
    data_arg_nts_delete(line);
    ipc_filter_delete(filter);
}

}  // namespace

// Returns 2 on wrong usage and 0 otherwise, even when save could not open a file; such failures
// show only on standard error.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_dir = argv[1];
    trace_switch_off();
    messages();
    data();
    return 0;
}
