#include "proxy/TransferOperation.h"

#include "proxy/ProxyReasons.h"
#include "proxy/ReceivedArgs.h"
#include "proxy/SafePath.h"
#include "zrptpipc/cmd/catalogue.h"
#include "zrptpipc/data/arg/tm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

namespace proxy {

namespace {

std::uint16_t write_reason(int e) {
    switch (e) {
    case ELOOP:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EEXIST: return reason::kPermissionDenied;
    default: return reason::kWriteError;
    }
}

zrptpipc::tm_value tm_fields(std::int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm{};
    gmtime_r(&t, &tm);
    return zrptpipc::tm_value_from(tm);
}

// Whether the local file and the source hold the same bytes in the last
// 64 KiB (or fewer) before `end`.
bool same_bytes_before(int local_fd, ServerFile& source, std::uint64_t end) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(end, 64 * 1024));
    std::vector<char> a(n), b(n);
    const off_t at = static_cast<off_t>(end - n);
    return pread(local_fd, a.data(), n, at) == static_cast<ssize_t>(n) && source.read_at(end - n, b.data(), n) &&
           a == b;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() { if (fd >= 0) close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace

TransferOperation::TransferOperation(TerminalContext& context, std::uint16_t op_id, TransferRequest request)
    : Operation(context, op_id), request_(std::move(request)), events_(context.channel, context.term_id, op_id) {
    if (!ServerRoot::is_safe_component(request_.part_prefix + "x")) request_.part_prefix = ".part.";
}

TransferOperation::~TransferOperation() {
    shutdown();
    if (parent_fd_ >= 0) close(parent_fd_);
    if (destination_fd_ >= 0) close(destination_fd_);
}

void TransferOperation::open_record() {
    if (context_.records_fd < 0) return;
    std::string name;
    const std::string& given = request_.record_path;
    const std::string prefix = context_.records_path + "/";
    // Only a record of our own folder is read back.
    if (!given.empty() && given.compare(0, prefix.size(), prefix) == 0 &&
        ServerRoot::is_safe_component(given.substr(prefix.size()))) {
        name = given.substr(prefix.size());
        record_ = std::make_unique<RecordFile>(context_.records_fd, context_.records_path, name);
        if (record_->load()) return;
        context_.log.info("record not readable, starting afresh");
    } else if (!given.empty()) {
        context_.log.info("record path outside the records folder ignored");
    }
    record_ = std::make_unique<RecordFile>(context_.records_fd, context_.records_path, RecordFile::new_name(op_id_));
}

void TransferOperation::save_record(bool force) {
    if (!record_) return;
    auto now = std::chrono::steady_clock::now();
    // What changed goes to the disk at most four times a second (appended,
    // so the cost follows the changes, not the size of the record); the end
    // writes the record whole.
    if (!force && now - last_save_ < std::chrono::milliseconds(250)) return;
    last_save_ = now;
    if (!(force ? record_->save() : record_->append())) context_.log.info("record could not be written");
}

void TransferOperation::announce(const TransferPlan& plan) {
    std::uint64_t size = 0, transfer_size = 0, batch_size = 0, batch_transfer = 0;
    std::vector<std::string> names;
    std::uint32_t batch_source = 0;
    auto flush = [&] {
        if (names.empty()) return;
        events_.files_accepted(batch_size, batch_transfer, names);
        size += batch_size;
        transfer_size += batch_transfer;
        names.clear();
        batch_size = batch_transfer = 0;
    };
    for (const auto& f : plan.files) {
        if (f.failure) continue;
        // A batch holds one source's files only: its size is then that
        // source's share, which the client shows before any file starts.
        if (f.source_index != batch_source) flush();
        batch_source = f.source_index;
        const RecordFile::Entry* e = record_ ? record_->find(f.name) : nullptr;
        std::uint64_t present = e ? (e->complete ? f.size : std::min(e->offset, f.size)) : 0;
        names.push_back(f.name);
        batch_size += f.size;
        batch_transfer += f.size - present;
        if (names.size() == kAcceptBatch) flush();
    }
    flush();
    events_.folders_accepted(plan.folders.size(), plan.empty_folders);
    events_.listed(size, transfer_size);
    if (record_) events_.record_path(record_->path());
}

void TransferOperation::run() {
    destination_fd_ = open(request_.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (destination_fd_ < 0) {
        context_.log.info("transfer: destination folder cannot be opened");
        events_.operation_failed();
        finish(1, reason::kWriteError);
        return;
    }
    drop_at_ = context_.faults.threshold("drop-after");
    crash_at_ = context_.faults.threshold("crash-after");
    garbage_at_ = context_.faults.threshold("garbage-after");
    open_record();
    std::shared_ptr<Server> server = context_.server;
    const Server::StopScope stop_scope(*server, [this] { return stop_requested(); });
    TransferPlan plan = server->plan(request_.sources, context_.flavour == Flavour::Windows);
    if (server->lost()) {
        lose_connection();
        events_.operation_failed();
        finish(1, reason::kConnectionLost);
        return;
    }
    context_.log.debug("transfer: " + std::to_string(plan.files.size()) + " files planned");
    part_names_.emplace(plan, request_.part_prefix);
    announce(plan);
    read_ahead(plan);
    for (const auto& folder : plan.folders) {
        int fd = SafePath::make_dirs(destination_fd_, folder);
        if (fd >= 0) close(fd);
    }
    std::uint16_t first_failure = 0;
    for (const auto& file : plan.files) {
        if (stop_requested() || context_.channel.closed()) break;
        std::uint16_t failure = file.failure;
        if (!failure) {
            if (auto r = context_.faults.take_fail(file.name)) failure = *r;
        }
        Outcome outcome = failure ? Outcome::Failed : transfer(file, failure);
        if (outcome == Outcome::Stopped) break;
        if (outcome == Outcome::Failed) {
            context_.log.info("transfer: file failed (reason " + std::to_string(failure) + ")");
            events_.failed(file.name, failure, file.source_index);
            if (!first_failure) first_failure = failure;
        }
        events_.flush_if_old();
    }
    server->end_read_ahead();
    events_.flush();
    save_record(true);
    if (stop_requested()) {
        events_.operation_failed();
        finish(1, stop_reason());
    } else if (first_failure) {
        events_.operation_failed();
        finish(1, first_failure);
    } else {
        events_.completed();
        finish(0, 0);
    }
}

void TransferOperation::read_ahead(const TransferPlan& plan) {
    // Under a speed limit the bytes are asked for as the limit allows, not ahead.
    if (context_.limiter.rate() != 0) return;
    std::vector<const PlannedFile*> files;
    for (const auto& f : plan.files) {
        const RecordFile::Entry* e = record_ ? record_->find(f.name) : nullptr;
        if (!f.failure && !(e && e->complete)) files.push_back(&f);
    }
    context_.server->read_ahead(files);
}

bool TransferOperation::confirm_overwrite(const PlannedFile& file, const struct stat& target) {
    if (overwrite_all_) return *overwrite_all_;
    events_.flush();
    auto q = zrptpipc::cmd::Message::request(zrptpipc::cmd::operation::confirm::cocf_transfer_initiator,
                                             context_.term_id, op_id_);
    if (!q || q->set_nts("CI1", wire_text(request_.destination + "/" + file.name)) != 0 ||
        q->set_nts("CI2", wire_text(std::string(SafePath::kWorkdir) + "/" + file.name)) != 0 ||
        q->set_uint64("CI3", static_cast<std::uint64_t>(target.st_size)) != 0 || q->set_uint64("CI4", file.size) != 0 ||
        q->set_tm("CI5", tm_fields(target.st_mtim.tv_sec)) != 0 ||
        q->set_tm("CI6", tm_fields(file.mtime_ns / 1000000000)) != 0)
        return false;
    auto answer = context_.channel.ask(std::move(q), [this] { return stop_requested(); });
    if (!answer) return false;
    const ReceivedArgs args(*answer);
    bool yes = args.flag("CIA1");
    if (args.flag("CIA2")) overwrite_all_ = yes;
    return yes;
}

bool TransferOperation::same_tail(int dir_fd, const std::string& name, const PlannedFile& file) {
    Fd target(openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::uint16_t ignored = 0;
    std::unique_ptr<ServerFile> source = target.fd >= 0 ? context_.server->open(file, ignored) : nullptr;
    return source && same_bytes_before(target.fd, *source, file.size);
}

void TransferOperation::lose_connection() {
    context_.log.info("transfer: server connection lost");
    stop(reason::kConnectionLost);
    if (context_.connection_lost) context_.connection_lost();
}

std::uint64_t TransferOperation::verified_offset(const PlannedFile& file, int dir_fd, const std::string& part,
                                                 ServerFile& source) {
    const RecordFile::Entry* e = record_ ? record_->find(file.name) : nullptr;
    if (!e || e->complete || e->offset == 0 || e->size != file.size || e->mtime_ns != file.mtime_ns ||
        e->offset > file.size)
        return 0;
    struct stat st;
    if (fstatat(dir_fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) < e->offset)
        return 0;
    // The last bytes before the offset must match the source.
    Fd p(openat(dir_fd, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (p.fd < 0 || !same_bytes_before(p.fd, source, e->offset)) return 0;
    return e->offset;
}

bool TransferOperation::check_byte_faults() {
    std::uint64_t total = context_.bytes_total;
    if (crash_at_ && total >= *crash_at_ && context_.faults.take_threshold("crash-after", total)) {
        context_.log.info("fault: crash");
        _exit(70);
    }
    if (garbage_at_ && total >= *garbage_at_ && context_.faults.take_threshold("garbage-after", total)) {
        garbage_at_.reset();
        context_.log.info("fault: malformed data message");
        // A data message whose first token has no closing half.
        static const char garbage[] = {0x03, 0x40, static_cast<char>(0xE2), static_cast<char>(0x80), 0x01, 0x00,
                                       static_cast<char>(0xE2), static_cast<char>(0x80), 0x03, 0x50};
        context_.channel.send_raw(garbage, sizeof garbage);
    }
    if (drop_at_ && total >= *drop_at_ && context_.faults.take_threshold("drop-after", total)) {
        drop_at_.reset();
        context_.log.info("fault: server connection lost");
        stop(reason::kConnectionLost);
        if (context_.connection_lost) context_.connection_lost();
        return false;
    }
    return true;
}

bool TransferOperation::copy(ServerFile& source, int part_fd, const PlannedFile& file, std::uint64_t& offset,
                             std::uint64_t& pending, std::chrono::steady_clock::time_point& last_event) {
    const auto stop = [this] { return stop_requested(); };
    while (offset < file.size) {
        if (stop_requested()) return false;
        std::size_t want = context_.limiter.block_size(kBlock);
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, file.size - offset));
        const std::uint64_t rate = context_.limiter.rate();
        if (rate != 0) events_.flush();
        if (!context_.limiter.acquire(want, stop)) return false;
        std::size_t n = 0;
        int error = 0;
        // Under a speed limit no more than a tenth of a second is asked for ahead.
        switch (source.copy_to(part_fd, offset, want, rate ? std::max<std::uint64_t>(rate / 10, want) : kReadAhead, n,
                               error, stop)) {
        case ServerFile::Status::Data: break;
        case ServerFile::Status::End: throw std::make_pair(reason::kReadError, EIO);  // the source shrank
        case ServerFile::Status::ReadFailed: throw std::make_pair(reason::kReadError, error);
        case ServerFile::Status::WriteFailed: throw std::make_pair(reason::kWriteError, error);
        case ServerFile::Status::Stopped: return false;
        case ServerFile::Status::Lost: lose_connection(); return false;
        }
        offset += n;
        pending += n;
        context_.bytes_received += n;
        context_.bytes_total += n;
        auto now = std::chrono::steady_clock::now();
        if (pending >= kEventBytes || now - last_event >= kEventInterval) {
            events_.transferred(pending);
            pending = 0;
            last_event = now;
        }
        if (!check_byte_faults()) return false;
        if (record_) {
            RecordFile::Entry e{false, file.size, file.mtime_ns, offset};
            record_->set(file.name, e);
            save_record(false);
        }
    }
    return true;
}

TransferOperation::Outcome TransferOperation::transfer(const PlannedFile& file, std::uint16_t& failure) {
    std::vector<std::string> parent(file.parts.begin(), file.parts.end() - 1);
    const std::string& leaf = file.parts.back();
    if (parent_fd_ < 0 || parent != parent_parts_) {
        if (parent_fd_ >= 0) close(parent_fd_);
        parent_parts_ = parent;
        parent_fd_ = SafePath::make_dirs(destination_fd_, parent);
        if (parent_fd_ < 0) {
            failure = write_reason(errno);
            return Outcome::Failed;
        }
    }
    struct { int fd; } dir{parent_fd_};
    const std::string part = part_names_->for_file(dir.fd, file);
    const RecordFile::Entry* recorded = record_ ? record_->find(file.name) : nullptr;
    struct stat target;
    bool exists = fstatat(dir.fd, leaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && recorded && recorded->complete && S_ISREG(target.st_mode) &&
        static_cast<std::uint64_t>(target.st_size) == recorded->size && recorded->size == file.size &&
        recorded->mtime_ns == file.mtime_ns && same_tail(dir.fd, leaf, file)) {
        events_.started(file.name, file.size);
        events_.ended(file.name);
        return Outcome::Done;
    }
    if (exists && S_ISDIR(target.st_mode)) {
        failure = reason::kWriteError;
        return Outcome::Failed;
    }
    if (exists && !confirm_overwrite(file, target)) {
        if (stop_requested()) return Outcome::Stopped;
        failure = kNotOverwritten;
        return Outcome::Failed;
    }
    std::unique_ptr<ServerFile> source = context_.server->open(file, failure);
    if (!source) {
        if (stop_requested()) return Outcome::Stopped;  // an open given up for the stop
        if (failure != reason::kConnectionLost) return Outcome::Failed;
        lose_connection();
        return Outcome::Stopped;
    }
    std::uint64_t offset = verified_offset(file, dir.fd, part, *source);
    Fd out;
    if (offset > 0) {
        out.fd = openat(dir.fd, part.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (out.fd < 0 || ftruncate(out.fd, static_cast<off_t>(offset)) != 0) offset = 0;
    }
    if (offset == 0) {
        if (out.fd >= 0) { close(out.fd); out.fd = -1; }
        // Our own new file: O_EXCL never writes through a planted link, and the
        // mode leaves the rest to the user's umask. A stale partial file goes.
        const int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        out.fd = openat(dir.fd, part.c_str(), create, 0666);
        if (out.fd < 0 && errno == EEXIST && unlinkat(dir.fd, part.c_str(), 0) == 0)
            out.fd = openat(dir.fd, part.c_str(), create, 0666);
    }
    if (out.fd < 0) {
        failure = write_reason(errno);
        return Outcome::Failed;
    }
    if (!stalled_) {
        stalled_ = true;
        if (auto ms = context_.faults.take_stall()) {
            context_.log.info("fault: stall");
            events_.flush();
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
            while (std::chrono::steady_clock::now() < until && !stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    events_.started(file.name, file.size);
    std::uint64_t pending = offset;  // what is already there counts in the first report
    auto last_event = std::chrono::steady_clock::now();
    try {
        if (!copy(*source, out.fd, file, offset, pending, last_event)) {
            if (pending) events_.transferred(pending);
            return Outcome::Stopped;
        }
    } catch (const std::pair<std::uint16_t, int>& e) {
        if (pending) events_.transferred(pending);
        failure = e.first;
        return Outcome::Failed;
    }
    if (pending) events_.transferred(pending);
    // Every byte went to the kernel unbuffered (nothing is held back in the
    // proxy). Waiting for the disk file by file would cost more than the copy
    // itself; a resume checks complete files against the source instead.
    if (renameat(dir.fd, part.c_str(), dir.fd, leaf.c_str()) != 0) {
        failure = reason::kWriteError;
        return Outcome::Failed;
    }
    if (record_) {
        record_->set(file.name, RecordFile::Entry{true, file.size, file.mtime_ns, file.size});
        save_record(false);
    }
    events_.ended(file.name);
    return Outcome::Done;
}

}  // namespace proxy
