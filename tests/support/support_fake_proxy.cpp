/*
 * Plays the proxy's side of a socket pair on a thread of its own. run() reads a message, stores
 * it, wakes waiters and, for a request, calls the registered rule or default_rule(); whatever they
 * answer goes out through send(). lock_ guards the rules and the stored messages, write_lock_ the
 * writing, so a test can change rules, look at messages and send while the thread runs. The thread
 * ends when receiving yields no message, which close() brings about.
 */
#include "support_fake_proxy.h"

#include "zrptpipc/data/arg/_io.h"

#include <sys/socket.h>
#include <unistd.h>

namespace zrptest {

namespace cmd = zrptpipc::cmd;

FakeProxy::FakeProxy()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    client_ = std::make_unique<platform::PipeStream>(fds[0]);
    stream_ = std::make_unique<platform::PipeStream>(fds[1]);
    endpoint_ = std::make_unique<zrptpipc::pipe_endpoint>(*stream_);
    filter_ = zrptpipc::ipc_filter_create(kPid, endpoint_.get(), endpoint_.get());
}

FakeProxy::~FakeProxy()
{
    // The peer thread may still start the closer from a rule, so it is joined
    // first; only then is closer_ ours to read.
    close();
    if (thread_.joinable())
        thread_.join();
    if (closer_.joinable())
        closer_.join();
    zrptpipc::ipc_filter_delete(filter_);
}

std::unique_ptr<platform::PipeStream> FakeProxy::client_stream()
{
    return std::move(client_);
}

void FakeProxy::start()
{
    thread_ = std::thread([this] { run(); });
}

void FakeProxy::on(std::uint32_t id, Rule rule)
{
    std::lock_guard lock(lock_);
    rules_[id] = std::move(rule);
}

void FakeProxy::ignore(std::uint32_t id)
{
    // An empty function body is still a set Rule, so run() calls it and does not reach
    // default_rule().
    on(id, [](FakeProxy&, const Message&) {});
}

void FakeProxy::run()
{
    for (;;) {
        cmd::Received in = cmd::receive_message(filter_, cmd::Peer::proxy);
        if (!in)
            return;
        const Message& message = *in.message;
        // Copied under the lock and called after it is released: a rule may call on() or count(),
        // which take the same non-recursive mutex.
        Rule rule;
        {
            std::lock_guard lock(lock_);
            if (message.kind() == cmd::Kind::request) {
                auto it = rules_.find(message.id());
                if (it != rules_.end())
                    rule = it->second;
            }
            received_.push_back(std::move(in.message));
        }
        // Waiters wake before the rule runs, so a return from wait_for() does not mean that the
        // client has been answered.
        signal_.notify_all();
        const Message& stored = *received_.back();
        if (stored.kind() != cmd::Kind::request)
            continue;
        if (rule)
            rule(*this, stored);
        else
            default_rule(stored);
    }
}

void FakeProxy::default_rule(const Message& request)
{
    // A polling client hears at once that nothing is working and that the result is zero; requests
    // not listed get a bare answer.
    switch (request.id()) {
    case cmd::term::connect::ctco_is_working:
        respond(request, [](Message& m) { m.set_bool("SW1", false); });
        break;
    case cmd::term::connect::ctco_get_result:
        respond(request, [](Message& m) { m.set_uint16("SR1", 0); });
        break;
    case cmd::operation::is_working:
        respond(request, [](Message& m) { m.set_bool("OW1", false); });
        break;
    case cmd::operation::get_result:
        respond(request, [](Message& m) {
            m.set_uint8("OR1", 0);
            m.set_uint16("OR2", 0);
        });
        break;
    default:
        respond(request);
    }
}

void FakeProxy::respond(const Message& request, const std::function<void(Message&)>& fill, std::uint16_t result)
{
    std::unique_ptr<Message> answer = Message::response_to(request);
    if (request.id() == cmd::term::create)
        answer->set_term_id(kTermId);
    // Command 1 of the operation family counts as a create: the first gets op id 11, the second
    // 12, after which last_op_id() returns 12.
    if (zrptpipc::family_of(request.id()) == zrptpipc::family_operation && zrptpipc::command_of(request.id()) == 0x01)
        answer->set_op_id(next_op_id_++);
    answer->set_result(result);
    // Runs last, so a caller can override the ids and the result set above.
    if (fill)
        fill(*answer);
    send(*answer);
}

void FakeProxy::send(const Message& message)
{
    std::lock_guard lock(write_lock_);
    cmd::send_message(filter_, message);
}

namespace {

// `set` casts the new argument to its concrete type, so `type` and the cast in the caller must
// name the same one. The message takes over the argument.
template <class Setter>
std::unique_ptr<Message> data_message(std::uint32_t type, std::uint16_t term, std::uint16_t op, Setter set)
{
    zrptpipc::data_arg* arg = zrptpipc::data_arg_new(type);
    set(arg);
    auto message = Message::data(cmd::DataArgPtr(arg));
    message->set_term_id(term);
    message->set_op_id(op);
    return message;
}

}  // namespace

void FakeProxy::send_u16(std::uint16_t term, std::uint16_t op, std::uint16_t value)
{
    send(*data_message(zrptpipc::type_id_uint16, term, op,
                       [&](zrptpipc::data_arg* a) { zrptpipc::data_arg_uint16_set(static_cast<zrptpipc::data_arg_uint16*>(a), value); }));
}

void FakeProxy::send_u32(std::uint16_t term, std::uint16_t op, std::uint32_t value)
{
    send(*data_message(zrptpipc::type_id_uint32, term, op,
                       [&](zrptpipc::data_arg* a) { zrptpipc::data_arg_uint32_set(static_cast<zrptpipc::data_arg_uint32*>(a), value); }));
}

void FakeProxy::send_u64(std::uint16_t term, std::uint16_t op, std::uint64_t value)
{
    send(*data_message(zrptpipc::type_id_uint64, term, op,
                       [&](zrptpipc::data_arg* a) { zrptpipc::data_arg_uint64_set(static_cast<zrptpipc::data_arg_uint64*>(a), value); }));
}

void FakeProxy::send_text(std::uint16_t term, std::uint16_t op, const std::u16string& text)
{
    send(*data_message(zrptpipc::type_id_nts, term, op, [&](zrptpipc::data_arg* a) {
        zrptpipc::data_arg_nts_set(static_cast<zrptpipc::data_arg_nts*>(a), std::u16string_view(text));
    }));
}

void FakeProxy::send_bool(std::uint16_t term, std::uint16_t op, bool value)
{
    send(*data_message(zrptpipc::type_id_bool, term, op,
                       [&](zrptpipc::data_arg* a) { zrptpipc::data_arg_bool_set(static_cast<zrptpipc::data_arg_bool*>(a), value); }));
}

void FakeProxy::send_request(std::unique_ptr<Message> request)
{
    request->take_sequence(filter_);
    send(*request);
}

void FakeProxy::close_later(std::chrono::milliseconds delay)
{
    // Call this once per peer: assigning over a thread that has not been joined calls
    // std::terminate.
    closer_ = std::thread([this, delay] {
        std::this_thread::sleep_for(delay);
        close();
    });
}

void FakeProxy::close()
{
    // Shuts the stream down without destroying it, as run() may be reading from it; the destructor
    // counts on this to end that read before it joins.
    stream_->shutdown();
}

std::vector<std::uint32_t> FakeProxy::received_ids()
{
    std::lock_guard lock(lock_);
    std::vector<std::uint32_t> ids;
    for (const auto& m : received_)
        if (m->kind() == cmd::Kind::request)
            ids.push_back(m->id());
    return ids;
}

std::size_t FakeProxy::count(std::uint32_t id)
{
    std::lock_guard lock(lock_);
    std::size_t n = 0;
    // Matches by id alone, whatever the kind of message, while received_ids() lists requests only.
    for (const auto& m : received_)
        n += m->id() == id ? 1 : 0;
    return n;
}

const Message* FakeProxy::last(std::uint32_t id)
{
    std::lock_guard lock(lock_);
    for (auto it = received_.rbegin(); it != received_.rend(); ++it)
        if ((*it)->id() == id)
            return it->get();
    return nullptr;
}

const Message* FakeProxy::wait_for(std::uint32_t id, std::chrono::milliseconds timeout, std::size_t nth)
{
    std::unique_lock lock(lock_);
    const Message* found = nullptr;
    // The test runs once before waiting and again on each wake-up, scanning from the start, so a
    // message that came earlier is found at once. nth counts from 1: with nth = 2 the first match
    // makes n 1 and is passed over. After a timeout without a match `found` is still null.
    signal_.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const auto& m : received_)
            if (m->id() == id && ++n == nth) {
                found = m.get();
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace zrptest
