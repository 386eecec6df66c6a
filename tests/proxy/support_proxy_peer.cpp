/*
 * Starts the proxy as a separate process and plays its client over a pipe, so that tests can drive
 * it with plain function calls. A reader thread sorts what comes in: responses go to a queue that
 * call() waits on, questions are answered at once through on_confirm, and data values are stored
 * or merely counted. The lock guards these shared results, and a second one guards sending. A
 * session runs through begin, create_terminal and connect; operations are then created, run and
 * asked for their result. assemble() rebuilds transfer events from the flat data values, and the
 * last functions handle test files.
 */
#include "support_proxy_peer.h"

#include "platform/platform.h"
#include "platform/process.h"
#include "zrptpipc/diag.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace proxytest {

namespace cmd = zrptpipc::cmd;

// Each UTF-16 unit is converted by itself: U+00E9 becomes C3 A9. The halves of a surrogate pair
// become three bytes each, which utf16() turns back into the same two units.
std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) { out += static_cast<char>(0xC0 | (c >> 6)); out += static_cast<char>(0x80 | (c & 0x3F)); }
        else { out += static_cast<char>(0xE0 | (c >> 12)); out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); out += static_cast<char>(0x80 | (c & 0x3F)); }
    }
    return out;
}

// Expects complete sequences of one to three bytes, as utf8() writes them; the bytes after the
// first aren't checked. C3 A9 gives (3 << 6) | 0x29, which is 0xE9.
std::u16string utf16(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) { out += b; i += 1; }
        else if ((b & 0xE0) == 0xC0) { out += static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F)); i += 2; }
        else { out += static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)); i += 3; }
    }
    return out;
}

std::string staged_proxy() {
    const char* dir = std::getenv("VTDL_INSTALL_DIR");
    return std::string(dir ? dir : ".") + "/zrp-terminal-proxy";
}

// A failed start or connection doesn't throw: the constructor returns early, without a reader
// thread, and call() gives null when there is no filter.
ProxyPeer::ProxyPeer(const std::string& server_root, int connect_timeout_ms) {
    zrptpipc::trace_switch_off();  // the codec's traces would bury the test output
    // Set before the spawn so that the proxy can inherit it. It also stays set in the test
    // process, where the next peer overwrites it.
    setenv("ZRP_SERVER_ROOT", server_root.c_str(), 1);
    pid_ = platform::spawn_detached(staged_proxy(), {"--app-name=proxytest"});
    if (pid_ <= 0) return;
    stream_ = platform::connect_pipe(pid_, std::chrono::milliseconds(connect_timeout_ms));
    if (!stream_) return;
    endpoint_ = std::make_unique<zrptpipc::pipe_endpoint>(*stream_);
    filter_ = zrptpipc::ipc_filter_create(static_cast<std::uint32_t>(pid_), endpoint_.get(), endpoint_.get());
    // Started last, because read_loop() uses filter_ from its first step.
    reader_ = std::thread([this] { read_loop(); });
}

ProxyPeer::~ProxyPeer() {
    // The order matters: the shutdown makes the blocked receive return, the join waits for the
    // reader to leave, and only then may the filter it was using be deleted.
    if (stream_) stream_->shutdown();
    if (reader_.joinable()) reader_.join();
    zrptpipc::ipc_filter_delete(filter_);
    if (pid_ > 0) {
        // Give the proxy a moment to end by itself, then make sure it is gone.
        for (int i = 0; i < 100; ++i) {
            // Signal 0 delivers nothing and only tests whether the process exists. The loop allows
            // 100 rounds of 10 ms, about one second.
            if (kill(pid_, 0) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
    }
}

// Both the test's thread, through call(), and the reader thread, when it answers a question, send
// on the same filter; the lock keeps their messages apart. Zero means success.
int ProxyPeer::send(const Message& m) {
    std::lock_guard<std::mutex> g(send_lock_);
    return cmd::send_message(filter_, m);
}

// Runs in the reader thread until no further message can be received, then marks the peer closed
// and wakes all waiters.
void ProxyPeer::read_loop() {
    for (;;) {
        cmd::Received in = cmd::receive_message(filter_, cmd::Peer::client);
        if (!in) break;
        Message& m = *in.message;
        if (m.kind() == cmd::Kind::response) {
            std::lock_guard<std::mutex> g(lock_);
            responses_.push_back(std::move(in.message));
            changed_.notify_all();
        } else if (m.kind() == cmd::Kind::request) {
            auto answer = Message::response_to(m);
            {
                // Recorded before the answer goes out, so a test that sees the proxy carry on will
                // also find the question in confirmations(). The inner block frees the lock before
                // the callback, which may then use the getters.
                std::lock_guard<std::mutex> g(lock_);
                confirmations_.push_back(m.id());
            }
            // Runs in the reader thread. The callback must not use call(): the response could only
            // be delivered by this same thread, so it would wait until the timeout.
            if (on_confirm) on_confirm(m, *answer);
            send(*answer);
        } else if (count_only_) {
            // For tests with a flood of data: the value is dropped and no waiter is woken.
            std::lock_guard<std::mutex> g(lock_);
            ++data_count_;
        } else {
            zrptpipc::data_arg* a = m.arg(std::size_t{0});
            DataValue v;
            // Taken before waiting for the lock, so a busy test thread doesn't shift the arrival
            // time.
            v.arrived = std::chrono::steady_clock::now();
            v.term = m.term_id();
            v.op = m.op_id();
            v.type = a->type_id;
            switch (a->type_id) {
            case zrptpipc::type_id_uint16: v.number = static_cast<zrptpipc::data_arg_uint16*>(a)->value; break;
            case zrptpipc::type_id_uint32: v.number = static_cast<zrptpipc::data_arg_uint32*>(a)->value; break;
            case zrptpipc::type_id_uint64: v.number = static_cast<zrptpipc::data_arg_uint64*>(a)->value; break;
            case zrptpipc::type_id_nts: {
                const char16_t* t = zrptpipc::data_arg_nts_text(static_cast<zrptpipc::data_arg_nts*>(a));
                // A null text is stored as an empty string. Types the switch doesn't know are
                // still stored, with their type but no value.
                v.text = t ? t : u"";
                break;
            }
            default: break;
            }
            std::lock_guard<std::mutex> g(lock_);
            ++data_count_;
            data_.push_back(std::move(v));
            changed_.notify_all();
        }
    }
    // Set under the lock, so a waiter can't miss the change between its test and its wait.
    std::lock_guard<std::mutex> g(lock_);
    closed_ = true;
    changed_.notify_all();
}

// One request at a time: the oldest queued response is taken as the answer, whatever its sequence.
// If a call times out, its late response goes to the next call, which counts a mismatch. Null
// means there was no filter or request, the send failed, or no response came before the timeout or
// the close.
std::unique_ptr<Message> ProxyPeer::call(std::unique_ptr<Message> request, int timeout_ms) {
    if (!filter_ || !request) return nullptr;
    request->take_sequence(filter_);
    if (send(*request) != 0) return nullptr;
    std::unique_lock<std::mutex> g(lock_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The loop is needed because arriving data wakes it too. The queue is looked at before
    // closed_, so a response that came in just before the pipe closed is still returned.
    while (responses_.empty() && !closed_)
        if (changed_.wait_until(g, deadline) == std::cv_status::timeout) break;
    if (responses_.empty()) return nullptr;
    auto r = std::move(responses_.front());
    responses_.pop_front();
    if (r->sequence() != request->sequence()) ++mismatches_;
    return r;
}

std::unique_ptr<Message> ProxyPeer::call(std::uint32_t id, std::uint16_t term, std::uint16_t op,
                                         const std::function<void(Message&)>& fill) {
    auto request = Message::request(id, term, op);
    if (fill) fill(*request);
    return call(std::move(request));
}

// True only if the proxy answered with result 0; no answer counts as failure, as in the other
// wrappers.
bool ProxyPeer::begin(const std::string& log_path) {
    auto r = call(cmd::proc::begin, 0, 0, [&](Message& m) {
        m.set_nts("P1", utf16(log_path));
        m.set_uint32("P2", 2);
        m.set_uint64("P3", 0);
        m.set_uint32("P4", 0);
        m.set_bool("P6", false);
        m.set_bool("P7", false);
        m.set_bool("P8", false);
        m.set_uint32("P9", 0);
    });
    return r && r->result() == 0;
}

// The new id is taken from the response's header. 0 stands for failure, so callers can test it
// like a flag.
std::uint16_t ProxyPeer::create_terminal() {
    auto r = call(cmd::term::create, 0, 0, [](Message& m) {
        m.set_nts("TC1", u"proxytest");
        m.set_nts("TC2", u"");
        m.set_bool("TC3", false);
        m.set_bool("TC4", false);
    });
    return r && r->result() == 0 ? r->term_id() : 0;
}

// Starts the connection, polls until it is no longer working, then fetches the outcome. Returns
// the reason, where open_session() takes 0 as connected; 0xFFFF means that a step failed or went
// unanswered.
std::uint16_t ProxyPeer::connect(std::uint16_t term, const std::string& session_id, std::uint64_t limit_bits,
                                 bool plain) {
    auto r = call(cmd::term::connect::ctco_start, term, 0, [&](Message& m) {
        m.set_nts("S1", u"localhost");
        m.set_uint16("S2", 4022);
        // The append calls add one element each to a list argument, while the set calls give a
        // single value.
        m.append_uint16("S3", 1);
        if (plain) {
            m.append_uint16("S5", 0);
        } else {
            for (std::uint16_t c : {19, 13, 1, 2}) m.append_uint16("S5", c);
        }
        m.set_uint32("S17", 1);
        m.set_nts("S24", u"guest");
        m.set_nts("S25", u"");
        if (!session_id.empty()) m.set_nts("S26", utf16(session_id));
        m.set_uint64("S47", limit_bits);
        m.set_uint64("S48", limit_bits);
    });
    if (!r || r->result() != 0) return 0xFFFF;
    // 2000 rounds with 10 ms pauses make about 20 seconds, plus the time of the calls. When they
    // run out, the result is asked for all the same.
    for (int i = 0; i < 2000; ++i) {
        auto w = call(cmd::term::connect::ctco_is_working, term);
        bool working = false;
        if (!w) return 0xFFFF;
        w->get_bool("SW1", &working);
        if (!working) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto res = call(cmd::term::connect::ctco_get_result, term);
    std::uint16_t reason = 0xFFFF;
    if (res) res->get_uint16("SR1", &reason);
    return reason;
}

// The request goes out with operation 0, since the id is only assigned by the proxy and read from
// the response. 0 means failure.
std::uint16_t ProxyPeer::create(std::uint32_t id, std::uint16_t term, const std::function<void(Message&)>& fill) {
    auto r = call(id, term, 0, fill);
    return r && r->result() == 0 ? r->op_id() : 0;
}

std::uint16_t ProxyPeer::create_transfer(std::uint16_t term, const std::string& destination,
                                         const std::vector<std::string>& sources, const std::string& record) {
    return create(cmd::operation::create::transfer, term, [&](Message& m) {
        m.set_bool("O15", true);
        m.set_bool("O30", false);
        m.set_nts("T29", utf16(destination));
        m.set_nts("T30", u"localhost");
        m.set_uint16("T31", 4022);
        // One element per source, in the caller's order.
        for (const auto& s : sources) m.append_nts("T32", utf16(s));
        m.set_bool("T125", true);
        m.set_uint32("T2", 12);
        m.set_uint32("T3", 22);
        // The path and its switch go together: without a record path neither argument is sent.
        if (!record.empty()) {
            m.set_nts("T20", utf16(record));
            m.set_bool("T19", true);
        }
    });
}

std::uint16_t ProxyPeer::open_session(const std::string& log_path, const std::string& session_id,
                                      std::uint64_t limit_bits) {
    // Installed before the first request, so no question can arrive without a handler. A handler
    // set by the test is kept. The default one says yes to the known-host question and leaves
    // other answers as response_to() made them.
    if (!on_confirm)
        on_confirm = [](const Message& q, Message& a) {
            if (q.id() == cmd::term::confirm::ctcf_known_host) a.set_bool("KHR1", true);
        };
    if (!begin(log_path)) return 0;
    std::uint16_t term = create_terminal();
    if (!term || connect(term, session_id, limit_bits) != 0) return 0;
    return term;
}

// True means that the operation ended and was shut down, not that it succeeded; result() tells
// that. On a timeout it returns without a shutdown, and the operation may still be working.
bool ProxyPeer::run(std::uint16_t term, std::uint16_t op, int timeout_ms) {
    auto s = call(cmd::operation::start, term, op);
    if (!s || s->result() != 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto w = call(cmd::operation::is_working, term, op);
        bool working = false;
        if (!w) return false;
        w->get_bool("OW1", &working);
        if (!working) break;
        // Checked only between polls, so a slow call can carry the wait past timeout_ms.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    auto sd = call(cmd::operation::shutdown, term, op);
    return sd && sd->result() == 0;
}

// The pair is exit code and reason. Both start at their highest value, 0xFF and 0xFFFF, which is
// what the caller gets if no answer comes.
std::pair<std::uint8_t, std::uint16_t> ProxyPeer::result(std::uint16_t term, std::uint16_t op) {
    auto r = call(cmd::operation::get_result, term, op);
    std::uint8_t exit_code = 0xFF;
    std::uint16_t reason = 0xFFFF;
    if (r) {
        r->get_uint8("OR1", &exit_code);
        r->get_uint16("OR2", &reason);
    }
    return {exit_code, reason};
}

bool ProxyPeer::release(std::uint16_t term, std::uint16_t op) {
    auto r = call(cmd::operation::release, term, op);
    return r && r->result() == 0;
}

bool ProxyPeer::end() {
    auto r = call(cmd::proc::end);
    return r && r->result() == 0;
}

std::vector<std::uint32_t> ProxyPeer::confirmations() const {
    std::lock_guard<std::mutex> g(lock_);
    return confirmations_;
}

// Also counts values that were dropped in count-only mode, and clear_data() doesn't reset it, so
// it can exceed what data() returns.
std::uint64_t ProxyPeer::data_count() const {
    std::lock_guard<std::mutex> g(lock_);
    return data_count_;
}

// Returns copies in order of arrival, so the reader may go on storing meanwhile. Only the
// operation is compared, not the terminal.
std::vector<DataValue> ProxyPeer::data(std::uint16_t op) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<DataValue> out;
    for (const auto& v : data_)
        if (v.op == op) out.push_back(v);
    return out;
}

void ProxyPeer::clear_data() {
    std::lock_guard<std::mutex> g(lock_);
    data_.clear();
}

// Filtering by operation first matters, because assemble() relies on the parts of one event
// following each other.
std::vector<TransferEvent> ProxyPeer::transfer_events(std::uint16_t op) const { return assemble(data(op)); }

bool ProxyPeer::wait_closed(int timeout_ms) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] { return closed_; });
}

// The first such event wins; an empty string means none was found.
std::string record_path(const std::vector<TransferEvent>& events) {
    for (const auto& e : events)
        if (e.command == 20 && e.flags == 4) return e.path;
    return {};
}

// Progress events carry no path, so the file is known only from the last started event before
// them. Their numbers are added up as increments: 100 and then 50 make 150. An empty file name
// sums over all files.
std::uint64_t bytes_reported(const std::vector<TransferEvent>& events, const std::string& file) {
    std::uint64_t total = 0;
    std::string current;
    for (const auto& e : events) {
        if (e.command == 4 && e.flags == 128) current = e.path;  // started
        if (e.command == 4 && e.flags == 32 && (file.empty() || current == file)) total += e.values.at(0);
    }
    return total;
}

std::uint64_t bytes_reported(const std::vector<DataValue>& values, const std::string& file) {
    return bytes_reported(assemble(values), file);
}

// Each event begins with a 32-bit head, and its command and flags decide which numbers and strings
// follow. 0x04200000 is command 4, flags 32, reason 0, and one 64-bit number completes it. Numbers
// and strings outside an open event are ignored, and an event still open at the end is left out.
std::vector<TransferEvent> assemble(const std::vector<DataValue>& values) {
    std::vector<TransferEvent> out;
    bool open = false;
    TransferEvent e;
    std::uint64_t expected_names = 0;
    auto complete = [&] { out.push_back(e); e = TransferEvent(); open = false; };
    for (const auto& v : values) {
        if (v.type == zrptpipc::type_id_uint32) {
            // The one case where a 32-bit value is not a new head: these events carry the source
            // index before their path.
            if (open && e.flags == 2 && (e.command == 4 || e.command == 5)) {
                e.source_index = static_cast<std::uint32_t>(v.number);
                continue;
            }
            // A head that comes while an event is still open means its parts were mixed up or
            // missing. The partial event is replaced by a marker with command 0xFF, which a test
            // can look for.
            if (open) { out.push_back(TransferEvent{0xFF, 0xFF, 0, 0, "interleaved", {}, {}}); open = false; }
            e = TransferEvent();
            e.command = static_cast<unsigned>(v.number >> 24);
            e.flags = static_cast<unsigned>((v.number >> 16) & 0xFF);
            e.reason = static_cast<std::uint16_t>(v.number & 0xFFFF);
            open = true;
            // These kinds are complete with the head alone. Left open, they would make the next
            // head look interleaved.
            if ((e.command == 4 || e.command == 5) && (e.flags == 8 || e.flags == 4)) complete();
        } else if (v.type == zrptpipc::type_id_uint64 && open) {
            e.values.push_back(v.number);
            bool file = e.command == 4 || e.command == 5;
            // For flags 128 the path has to arrive before this number, since the number closes the
            // event.
            if (file && (e.flags == 32 || e.flags == 128)) complete();
            else if (!file && (e.flags == 8 || e.flags == 64) && e.values.size() == 2) complete();
            else if (!file && e.flags == 128 && e.values.size() == 3) expected_names = v.number;
        } else if (v.type == zrptpipc::type_id_nts && open) {
            bool file = e.command == 4 || e.command == 5;
            if (file) {
                e.path = utf8(v.text);
                // With flags 128 the event stays open here, as its number is still to come.
                if (e.flags == 2 || e.flags == 64) complete();
            } else if (e.flags == 4) {
                e.path = utf8(v.text);
                complete();
            } else if (e.flags == 128) {
                e.names.push_back(utf8(v.text));
                // The third number of the event said how many names follow: with 2, the second
                // name completes it.
                if (e.names.size() >= expected_names) complete();
            }
        }
    }
    return out;
}

// mkdtemp() writes the final name over the X's, so it needs the string's own writable buffer.
// Returns an empty string on failure; the caller removes the folder.
std::string make_temp_dir(const std::string& tag) {
    std::string templ = "/tmp/proxytest-" + tag + "-XXXXXX";
    char* made = mkdtemp(templ.data());
    return made ? std::string(made) : std::string();
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    // Unreadable folders of a test must be opened up before they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator moves on, because it enters the folder only at the next
        // increment. Links are skipped since chmod() follows them and would change a target
        // outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ec);
}

// Creates missing parent folders and replaces a file that is already there.
void write_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A file that can't be opened gives an empty string, just like an empty file, so sha256_file()
// gives both the same digest.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string sha256_file(const std::string& path) {
    std::string data = read_file(path);
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The high half of each byte comes first, so 0xAB becomes "ab" and the 32 bytes make 64
    // characters.
    for (unsigned i = 0; i < len; ++i) { out += hex[digest[i] >> 4]; out += hex[digest[i] & 15]; }
    return out;
}

}  // namespace proxytest
