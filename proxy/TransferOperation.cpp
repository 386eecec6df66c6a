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

// Whole seconds and the nanoseconds after them (never negative).
std::pair<std::int64_t, std::int64_t> split_time(std::int64_t ns) {
    constexpr std::int64_t kNs = 1000000000;
    std::int64_t seconds = ns / kNs, rest = ns % kNs;
    if (rest < 0) {
        --seconds;
        rest += kNs;
    }
    return {seconds, rest};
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
    : Operation(context, op_id),
      request_(std::move(request)),
      events_(context.channel, context.term_id, op_id),
      parent_([this](const std::string& folder) {
          const auto parts = SafePath::split_remote(folder, false);
          if (!parts) {
              errno = EINVAL;
              return -1;
          }
          return SafePath::make_dirs(destination_fd_, *parts);
      }) {
    if (!ServerRoot::is_safe_component(request_.part_prefix + "x")) request_.part_prefix = ".part.";
}

TransferOperation::~TransferOperation() {
    shutdown();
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

bool TransferOperation::same_as_source(const struct stat& target, const PlannedFile& file) {
    if (!S_ISREG(target.st_mode) || static_cast<std::uint64_t>(target.st_size) != file.size) return false;
    const auto [seconds, ns] = split_time(file.mtime_ns);
    if (static_cast<std::int64_t>(target.st_mtim.tv_sec) != seconds) return false;
    // A side that keeps whole seconds only (an SFTP server, a coarse file
    // system) is compared at whole seconds.
    return ns == 0 || target.st_mtim.tv_nsec == 0 || target.st_mtim.tv_nsec == ns;
}

void TransferOperation::stamp(int fd, const PlannedFile& file) {
    const auto [seconds, ns] = split_time(file.mtime_ns);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>(ns)}};
    futimens(fd, times);  // a file system that refuses keeps the time of the copy
}

void TransferOperation::note_files(const TransferPlan& plan, PlanGrowth& growth) {
    std::vector<std::uint8_t> noted;
    noted.reserve(plan.files.size() - known_.size());
    std::string folder = "\n";  // no folder's name
    Fd dir;
    for (std::size_t i = known_.size(); i < plan.files.size(); ++i) {
        const PlannedFile& f = plan.files[i];
        std::uint8_t& k = noted.emplace_back(0);
        if (f.failure) continue;
        if (const RecordFile::Entry* e = record_ ? record_->find(f.name) : nullptr) {
            accept(f, i, e->complete ? f.size : std::min(e->offset, f.size));
            if (!e->complete) k = kFetch;
            continue;
        }
        if (f.folder() != folder) {
            folder = std::string(f.folder());
            if (dir.fd >= 0) close(dir.fd);
            // Only looked up: a folder that is not there holds nothing.
            dir.fd = folder.empty() ? dup(destination_fd_)
                                    : SafePath::open_beneath(destination_fd_, folder,
                                                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat st;
        const std::string leaf(f.leaf());
        const bool present = dir.fd >= 0 && fstatat(dir.fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             same_as_source(st, f);
        accept(f, i, present ? f.size : 0);
        k = present ? kPresent : kFetch;
    }
    // Made once their files were looked at: a folder that was not there
    // holds none of them.
    for (; folders_made_ < plan.folders.size(); ++folders_made_) {
        const int fd = SafePath::make_dirs(destination_fd_, plan.folders[folders_made_]);
        if (fd >= 0) close(fd);
    }
    std::lock_guard<std::mutex> g(growth.lock);
    known_.insert(known_.end(), noted.begin(), noted.end());
}

void TransferOperation::start_files(const TransferPlan& plan, PlanGrowth& growth,
                                    std::unique_ptr<TransferWriters>& writers, bool last) {
    const std::size_t count = known_.size();
    if (!last && count == files_started_) return;  // folders only, so far
    // Under a speed limit the bytes are asked for as the limit allows, not ahead.
    std::vector<const PlannedFile*> fetched;
    if (context_.limiter.rate() == 0)
        for (std::size_t i = files_started_; i < count; ++i)
            if (known_[i] & kFetch) fetched.push_back(&plan.files[i]);
    if (!read_ahead_started_) context_.server->read_ahead(fetched, !last);
    else context_.server->read_ahead_more(fetched, last);
    read_ahead_started_ = true;
    files_started_ = count;
    if (!writers) {
        // Under a speed limit the files go one by one: the limit, not the
        // disk, sets the pace. The pool is made empty and then given the
        // files, so that its work never runs before pool_ is set (its
        // work reads pool_, never `writers`, which an early end resets
        // while the work still runs).
        writers = std::make_unique<TransferWriters>(
            0, context_.server->writers(),
            [this] { return context_.limiter.rate() != 0 ? std::size_t{1} : TransferWriters::kMostAhead; },
            [this, &plan, &growth](std::size_t i) {
                const PlannedFile* file = nullptr;
                bool present = false;
                {
                    std::lock_guard<std::mutex> g(growth.lock);
                    file = &plan.files[i];
                    present = (known_[i] & kPresent) != 0;
                }
                return write(*pool_, i, *file, present);
            },
            true);
        pool_ = writers.get();
    }
    writers->grow(count, last);
}

void TransferOperation::accept(const PlannedFile& f, std::size_t index, std::uint64_t there) {
    // A batch holds one source's files only: its size is then that
    // source's share, which the client shows before any file starts.
    if (batch_names_ > 0 && f.source_index != batch_.source) end_batch(index);
    if (batch_names_ == 0) {
        batch_.first = index;
        batch_.source = f.source_index;
    }
    batch_.size += f.size;
    batch_.transfer += f.size - there;
    if (++batch_names_ == kAcceptBatch) end_batch(index + 1);
}

void TransferOperation::end_batch(std::size_t end) {
    if (batch_names_ == 0) return;
    batch_.end = end;
    batches_.push_back(batch_);
    batch_ = Accepted{};
    batch_names_ = 0;
}

void TransferOperation::announce(const TransferPlan& plan) {
    std::uint64_t size = 0, transfer_size = 0;
    std::vector<std::string> names;
    for (const Accepted& b : batches_) {
        names.clear();
        for (std::size_t i = b.first; i < b.end; ++i)
            if (!plan.files[i].failure) names.push_back(plan.files[i].name);
        events_.files_accepted(b.size, b.transfer, names);
        size += b.size;
        transfer_size += b.transfer;
    }
    events_.folders_accepted(plan.folders.size(), plan.empty_folders);
    events_.listed(size, transfer_size);
    if (record_) events_.record_path(record_->path());
    // Out before the first file is reported: a client that loses the proxy
    // from here on resumes from the record. Files whole under their final
    // names before it went out are found there again by a new transfer.
    events_.flush();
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
    byte_faults_ = drop_at_ || crash_at_ || garbage_at_;
    open_record();
    std::shared_ptr<Server> server = context_.server;
    const Server::StopScope stop_scope(*server, [this] { return stop_requested(); });
    // Under a speed limit nothing is written before the client hears of it;
    // otherwise the writers begin with the first files that are final while
    // the rest of the tree is still walked, and go on while the plan is told
    // (a tree of many files takes a while to tell).
    const bool limited = context_.limiter.rate() != 0;
    TransferPlan plan;
    PlanGrowth growth;
    bool names_told = false;
    part_names_.emplace(request_.part_prefix);
    growth.names = [this, &names_told](std::string_view folder, const std::vector<std::string_view>& names) {
        names_told = true;
        part_names_->add(folder, names);
    };
    std::uint16_t first_failure = 0;
    {
        // What the server fetches ahead points into the plan, and the
        // writers into both: they end before the plan does, whichever way
        // the copy ends.
        struct ReadAhead {
            Server& server;
            ~ReadAhead() { server.end_read_ahead(); }
        } ahead{*server};
        std::unique_ptr<TransferWriters> writers;
        if (!limited)
            growth.grown = [&] {
                note_files(plan, growth);
                start_files(plan, growth, writers, false);
            };
        server->plan_growing(plan, growth, request_.sources, context_.flavour == Flavour::Windows);
        if (server->lost()) {
            // The files began while the tree was walked, so a stop that cut a
            // hanging connection can end the walk too: the stop is the reason.
            if (!stop_requested()) lose_connection();
            writers.reset();
            events_.operation_failed();
            finish(1, stop_reason());
            return;
        }
        context_.log.debug("transfer: " + std::to_string(plan.files.size()) + " files planned");
        // A plan given whole came without its names.
        if (!names_told) part_names_.emplace(plan, request_.part_prefix);
        note_files(plan, growth);
        end_batch(plan.files.size());
        if (limited) announce(plan);
        start_files(plan, growth, writers, true);
        if (!limited) announce(plan);
        report(plan, *writers, first_failure);
    }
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

void TransferOperation::report(const TransferPlan& plan, TransferWriters& writers, std::uint16_t& first_failure) {
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        if (stop_requested() || context_.channel.closed()) break;
        const PlannedFile& file = plan.files[i];
        std::uint16_t failure = 0;
        const Outcome outcome = report_file(writers, i, file, failure);
        if (outcome == Outcome::Stopped) break;
        if (outcome == Outcome::Failed) {
            context_.log.info("transfer: file failed (reason " + std::to_string(failure) + ")");
            events_.failed(file.name, failure, file.source_index);
            if (!first_failure) first_failure = failure;
        } else {
            events_.ended(file.name);
        }
        writers.passed(i);
        save_record(false);
        events_.flush_if_old();
    }
}

TransferOperation::Outcome TransferOperation::report_file(TransferWriters& writers, std::size_t index,
                                                          const PlannedFile& file, std::uint16_t& failure) {
    TransferWriters::Report seen;
    bool started = false;
    std::uint64_t reported = 0;
    for (;;) {
        // Events already gathered go out when they have waited long enough,
        // even while this file is still being written.
        const auto until = events_.due();
        const TransferWriters::Report now = writers.wait(index, seen, until);
        if (now == seen) {
            events_.flush();
            continue;
        }
        seen = now;
        if (now.asking) {
            std::optional<struct stat> target;
            {
                std::lock_guard<std::mutex> g(asked_lock_);
                if (auto it = asked_.find(index); it != asked_.end()) {
                    target = it->second;
                    asked_.erase(it);
                }
            }
            writers.answer(index, target && confirm_overwrite(file, *target));
            continue;
        }
        if (now.started && !started) {
            stall_once();
            events_.started(file.name, file.size);
            started = true;
        }
        if (now.moved > reported) {
            events_.transferred(now.moved - reported);
            reported = now.moved;
            if (!now.done) save_record(false);
        }
        if (!now.done) continue;
        failure = now.failure;
        return static_cast<Outcome>(now.outcome);
    }
}

void TransferOperation::stall_once() {
    if (stalled_) return;
    stalled_ = true;
    if (auto ms = context_.faults.take_stall()) {
        context_.log.info("fault: stall");
        events_.flush();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(*ms);
        while (std::chrono::steady_clock::now() < until && !stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    if (!byte_faults_) return true;
    // Several writers count towards the same thresholds.
    std::lock_guard<std::mutex> g(faults_lock_);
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
                             const std::function<void(std::uint64_t)>& progress) {
    const auto stop = [this] { return stop_requested(); };
    std::uint64_t told = offset;
    auto last_told = std::chrono::steady_clock::now();
    while (offset < file.size) {
        if (stop_requested()) return false;
        // One look at the shared limiter per block while there is no limit.
        const std::uint64_t rate = context_.limiter.rate();
        std::size_t want = rate ? context_.limiter.block_size(kBlock) : kBlock;
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, file.size - offset));
        if (rate && !context_.limiter.acquire(want, stop)) return false;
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
        context_.bytes_received += n;
        context_.bytes_total += n;
        if (!check_byte_faults()) return false;
        if (offset == file.size) break;  // the end is told with the file's outcome
        if (record_) record_->set(file.name, RecordFile::Entry{false, file.size, file.mtime_ns, offset});
        auto now = std::chrono::steady_clock::now();
        if (offset - told >= kEventBytes || now - last_told >= kEventInterval) {
            progress(offset);
            told = offset;
            last_told = now;
        }
    }
    return true;
}

TransferWriters::Result TransferOperation::write(TransferWriters& writers, std::size_t index, const PlannedFile& file,
                                                bool present) {
    TransferWriters::Result r;
    std::uint16_t failure = file.failure;
    if (!failure) {
        if (auto f = context_.faults.take_fail(file.name)) failure = *f;
    }
    const Outcome outcome = failure ? Outcome::Failed : write_file(writers, index, file, present, r, failure);
    r.outcome = static_cast<int>(outcome);
    r.failure = failure;
    return r;
}

bool TransferOperation::may_replace(TransferWriters& writers, std::size_t index, int dir_fd, const std::string& leaf,
                                    const struct stat* known, std::uint16_t& failure) {
    struct stat target;
    if (known) target = *known;
    else if (fstatat(dir_fd, leaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        failure = write_reason(errno);
        return false;
    }
    if (S_ISDIR(target.st_mode)) {
        failure = reason::kWriteError;
        return false;
    }
    {
        std::lock_guard<std::mutex> g(asked_lock_);
        asked_[index] = target;
    }
    if (writers.ask(index)) return true;
    failure = kNotOverwritten;
    return false;
}

bool TransferOperation::finish_file(TransferWriters& writers, std::size_t index, const PlannedFile& file, int dir_fd,
                                    const std::string& part, bool replace, std::uint16_t& failure) {
    const std::string leaf_name(file.leaf());
    const char* leaf = leaf_name.c_str();
    // Never over a file that nobody agreed to replace, even one that turned
    // up meanwhile: the question comes when the name is found taken.
    int moved = replace ? renameat(dir_fd, part.c_str(), dir_fd, leaf)
                        : renameat2(dir_fd, part.c_str(), dir_fd, leaf, RENAME_NOREPLACE);
    if (moved != 0 && !replace && errno == EINVAL) {  // a file system without RENAME_NOREPLACE
        struct stat st;
        if (fstatat(dir_fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
        else moved = renameat(dir_fd, part.c_str(), dir_fd, leaf);
    }
    if (moved != 0 && errno == EEXIST) {
        if (!may_replace(writers, index, dir_fd, leaf, nullptr, failure)) {
            unlinkat(dir_fd, part.c_str(), 0);
            return false;
        }
        moved = renameat(dir_fd, part.c_str(), dir_fd, leaf);
    }
    // Told as ended only when the final name holds the whole file.
    struct stat st;
    if (moved != 0 || fstatat(dir_fd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != file.size) {
        failure = reason::kWriteError;
        return false;
    }
    if (record_) record_->set(file.name, RecordFile::Entry{true, file.size, file.mtime_ns, file.size});
    return true;
}

TransferOperation::Outcome TransferOperation::write_file(TransferWriters& writers, std::size_t index,
                                                         const PlannedFile& file, bool present,
                                                         TransferWriters::Result& r, std::uint16_t& failure) {
    if (stop_requested()) return Outcome::Stopped;
    const std::string leaf(file.leaf());
    const std::shared_ptr<const int> parent = parent_.get(file.folder());
    if (!parent) {
        failure = write_reason(errno);
        return Outcome::Failed;
    }
    const int dir = *parent;
    const RecordFile::Entry* recorded = record_ ? record_->find(file.name) : nullptr;
    if (present) {
        // Looked at again: it may have changed since the plan.
        struct stat target;
        if (fstatat(dir, leaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && same_as_source(target, file)) {
            if (record_) record_->set(file.name, RecordFile::Entry{true, file.size, file.mtime_ns, file.size});
            r.started = true;
            return Outcome::Done;
        }
    }
    // A small new file is written first and meets an existing target when it
    // takes its name; a recorded or a large one looks before it writes.
    bool replace = false;
    const bool looks_first = recorded || file.size > kSmall || context_.limiter.rate() != 0;
    if (looks_first) {
        struct stat target;
        if (fstatat(dir, leaf.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) {
            if (recorded && recorded->complete && S_ISREG(target.st_mode) &&
                static_cast<std::uint64_t>(target.st_size) == recorded->size && recorded->size == file.size &&
                recorded->mtime_ns == file.mtime_ns && same_tail(dir, leaf, file)) {
                r.started = true;
                return Outcome::Done;
            }
            if (!may_replace(writers, index, dir, leaf, &target, failure))
                return stop_requested() ? Outcome::Stopped : Outcome::Failed;
            replace = true;
        }
    }
    std::unique_ptr<ServerFile> source = context_.server->open(file, failure);
    if (!source) {
        if (stop_requested()) return Outcome::Stopped;  // an open given up for the stop
        if (failure != reason::kConnectionLost) return Outcome::Failed;
        lose_connection();
        return Outcome::Stopped;
    }
    const Target target{writers, index, file, dir, part_names_->for_file(dir, file), r};
    if (!looks_first && unnamed_files_) {
        Fd out(openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (out.fd >= 0) return write_unnamed(target, *source, out.fd, failure);
        // File systems without unnamed files take partial names.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamed_files_ = false;
    }
    return write_partial(target, *source, replace, !looks_first, failure);
}

TransferOperation::Outcome TransferOperation::copy_counted(const Target& t, ServerFile& source, int out_fd,
                                                           std::uint64_t& offset, std::uint16_t& failure) {
    // What is already there counts in the first report.
    const auto told = [&](std::uint64_t at) { t.writers.moved(t.index, at); };
    Outcome outcome = Outcome::Done;
    try {
        if (!copy(source, out_fd, t.file, offset, told)) outcome = Outcome::Stopped;
    } catch (const std::pair<std::uint16_t, int>& e) {
        failure = e.first;
        outcome = Outcome::Failed;
    }
    t.result.moved = offset;
    // Told as started even when it ends here: it was under way.
    if (outcome != Outcome::Done) t.result.started = true;
    return outcome;
}

TransferOperation::Outcome TransferOperation::write_unnamed(const Target& t, ServerFile& source, int out_fd,
                                                            std::uint16_t& failure) {
    // A file without a name until it is whole: nothing else can reach it,
    // so the name it is given holds exactly the bytes copied, and a crash
    // leaves nothing behind. One folder update instead of a create and a
    // rename.
    std::uint64_t offset = 0;
    const Outcome copied = copy_counted(t, source, out_fd, offset, failure);
    if (copied != Outcome::Done) return copied;
    stamp(out_fd, t.file);
    const std::string leaf_name(t.file.leaf());
    const char* leaf = leaf_name.c_str();
    if (link_unnamed(out_fd, t.dir, leaf) != 0) {
        if (errno != EEXIST) {
            failure = write_reason(errno);
            return Outcome::Failed;
        }
        if (!may_replace(t.writers, t.index, t.dir, leaf, nullptr, failure))
            return stop_requested() ? Outcome::Stopped : Outcome::Failed;
        // Replacing takes a partial name for a moment, then the rename.
        unlinkat(t.dir, t.part.c_str(), 0);
        if (link_unnamed(out_fd, t.dir, t.part.c_str()) != 0 || renameat(t.dir, t.part.c_str(), t.dir, leaf) != 0) {
            unlinkat(t.dir, t.part.c_str(), 0);
            failure = reason::kWriteError;
            return Outcome::Failed;
        }
    }
    // An earlier pass may have left this file's partial name behind (it was
    // stopped before its record was saved): the whole file replaces it.
    unlinkat(t.dir, t.part.c_str(), 0);
    if (record_) record_->set(t.file.name, RecordFile::Entry{true, t.file.size, t.file.mtime_ns, t.file.size});
    t.result.started = true;
    return Outcome::Done;
}

int TransferOperation::link_unnamed(int fd, int dir_fd, const char* name) {
    if (linkat(fd, "", dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    // Kernels that keep AT_EMPTY_PATH to privileged callers.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), dir_fd, name, AT_SYMLINK_FOLLOW);
}

TransferOperation::Outcome TransferOperation::write_partial(const Target& t, ServerFile& source, bool replace,
                                                            bool asks_late, std::uint16_t& failure) {
    std::uint64_t offset = verified_offset(t.file, t.dir, t.part, source);
    Fd out;
    if (offset > 0) {
        out.fd = openat(t.dir, t.part.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (out.fd < 0 || ftruncate(out.fd, static_cast<off_t>(offset)) != 0) offset = 0;
    }
    if (offset == 0) {
        if (out.fd >= 0) { close(out.fd); out.fd = -1; }
        // Our own new file: O_EXCL never writes through a planted link, and the
        // mode leaves the rest to the user's umask. A stale partial file goes.
        const int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        out.fd = openat(t.dir, t.part.c_str(), create, 0666);
        if (out.fd < 0 && errno == EEXIST && unlinkat(t.dir, t.part.c_str(), 0) == 0)
            out.fd = openat(t.dir, t.part.c_str(), create, 0666);
    }
    if (out.fd < 0) {
        failure = write_reason(errno);
        return Outcome::Failed;
    }
    // A file asked about when it takes its name is told as started only
    // once it may take it: a refused one just fails.
    if (!asks_late) t.writers.started(t.index);
    const Outcome copied = copy_counted(t, source, out.fd, offset, failure);
    if (copied != Outcome::Done) return copied;
    stamp(out.fd, t.file);
    // Every byte went to the kernel unbuffered (nothing is held back in the
    // proxy). Waiting for the disk file by file would cost more than the copy
    // itself; a resume checks complete files against the source instead.
    if (!finish_file(t.writers, t.index, t.file, t.dir, t.part, replace, failure))
        return stop_requested() ? Outcome::Stopped : Outcome::Failed;
    t.result.started = true;
    return Outcome::Done;
}

}  // namespace proxy
