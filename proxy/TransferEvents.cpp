#include "proxy/TransferEvents.h"

#include "proxy/WireWriter.h"

namespace proxy {

namespace {
constexpr std::uint32_t kFile = 4, kOperation = 20;
}

void TransferEvents::add(std::string& out, const WireArg& value) const { out += WireWriter::data(term_, op_, value); }

bool TransferEvents::files_accepted(std::uint64_t size, std::uint64_t transfer_size, const std::vector<std::string>& names) {
    std::string out;
    add(out, WireArg::u32(naming(kOperation, 128)));
    add(out, WireArg::u64(size));
    add(out, WireArg::u64(transfer_size));
    add(out, WireArg::u64(names.size()));
    for (const auto& n : names) add(out, WireArg::str(from_utf8(n)));
    return emit(out);
}

bool TransferEvents::folders_accepted(std::uint64_t folders, std::uint64_t empty_folders) {
    std::string out;
    add(out, WireArg::u32(naming(kOperation, 64)));
    add(out, WireArg::u64(folders));
    add(out, WireArg::u64(empty_folders));
    return emit(out);
}

bool TransferEvents::listed(std::uint64_t size, std::uint64_t transfer_size) {
    std::string out;
    add(out, WireArg::u32(naming(kOperation, 8)));
    add(out, WireArg::u64(size));
    add(out, WireArg::u64(transfer_size));
    return emit(out);
}

bool TransferEvents::record_path(const std::string& path) {
    std::string out;
    add(out, WireArg::u32(naming(kOperation, 4)));
    add(out, WireArg::str(from_utf8(path)));
    return emit(out);
}

bool TransferEvents::started(const std::string& name, std::uint64_t size) {
    std::string out;
    add(out, WireArg::u32(naming(kFile, 128)));
    add(out, WireArg::str(from_utf8(name)));
    add(out, WireArg::u64(size));
    return emit(out);
}

bool TransferEvents::transferred(std::uint64_t bytes) {
    std::string out;
    add(out, WireArg::u32(naming(kFile, 32)));
    add(out, WireArg::u64(bytes));
    return emit(out);
}

bool TransferEvents::ended(const std::string& name) {
    std::string out;
    add(out, WireArg::u32(naming(kFile, 64)));
    add(out, WireArg::str(from_utf8(name)));
    return emit(out);
}

bool TransferEvents::failed(const std::string& name, std::uint16_t reason, std::uint32_t source_index) {
    std::string out;
    add(out, WireArg::u32(naming(kFile, 2, reason)));
    add(out, WireArg::u32(source_index));
    add(out, WireArg::str(from_utf8(name)));
    return emit(out);
}

bool TransferEvents::completed() { return emit(WireWriter::data(term_, op_, WireArg::u32(naming(kFile, 8))), true); }

bool TransferEvents::operation_failed() {
    return emit(WireWriter::data(term_, op_, WireArg::u32(naming(kFile, 4))), true);
}

bool TransferEvents::emit(const std::string& event, bool now) {
    if (pending_.empty()) first_ = std::chrono::steady_clock::now();
    pending_ += event;
    if (now || pending_.size() >= 64 * 1024) return flush();
    return flush_if_old();
}

bool TransferEvents::flush_if_old() {
    if (pending_.empty() || std::chrono::steady_clock::now() - first_ < kHold) return true;
    return flush();
}

bool TransferEvents::flush() {
    if (pending_.empty()) return true;
    bool ok = channel_.send(pending_);
    pending_.clear();
    return ok;
}

}  // namespace proxy
