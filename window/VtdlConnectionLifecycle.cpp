#include "window/VtdlConnectionLifecycle.h"

#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsFileSystemException.h"
#include "seqop/VtdlSessionSequentialOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

#define LIFECYCLE "vtdl::downloader::lifecycle::"

// The threads of one lifecycle, shared with them: they report to the owner
// while it exists and count themselves out, so that the owner's destructor
// can wait for them with a deadline instead of joining without one.
struct VtdlLifecycleThreads {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    VtdlConnectionLifecycle* owner = nullptr;

    // Runs `report` on the owner's thread if the owner still exists; false
    // when it is gone. A report posted to an owner destroyed before it runs
    // is dropped by Qt, and the owner's destructor handles what it carried.
    bool report(std::function<void(VtdlConnectionLifecycle*)> report)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!owner)
            return false;
        VtdlConnectionLifecycle* target = owner;
        QMetaObject::invokeMethod(
            owner, [target, report = std::move(report)] { report(target); }, Qt::QueuedConnection);
        return true;
    }
    void finished_one()
    {
        std::lock_guard<std::mutex> guard(lock);
        --running;
        ended.notify_all();
    }
};

// One creation. The result stays here until the owner takes it, so that a
// facade is never lost between the thread and a departing owner.
struct VtdlConnectionLifecycle::Job {
    std::mutex lock;
    bool done = false;
    std::atomic<bool> canceled{false};
    bool proxy_killed = false;  // a canceled creation's proxy has been found and killed
    Facade facade;
    Failure failure = Failure::Other;
};

struct VtdlConnectionLifecycle::Retiring {
    Facade facade;
    Users users;
    QList<QPointer<QObject>> after;
    std::set<pid_t> pids;
    QTimer deadline;
    bool releasing = false;
    bool released = false;
};

namespace {

// The parent process id of `pid` from /proc/<pid>/stat, or -1.
pid_t parent_of(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ppid ...": the command name may hold spaces and ')'.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.size() > 1 ? static_cast<pid_t>(fields.at(1).toLong()) : -1;
}

}  // namespace

VtdlConnectionLifecycle::VtdlConnectionLifecycle(const QString& proxy_path, QObject* parent)
    : QObject(parent), proxy_path_(QFileInfo(proxy_path).canonicalFilePath()),
      threads_(std::make_shared<VtdlLifecycleThreads>())
{
    qRegisterMetaType<VtdlConnectionLifecycle::Failure>();
    threads_->owner = this;
}

VtdlConnectionLifecycle::~VtdlConnectionLifecycle()
{
    qDebug(LIFECYCLE "dtor ...");
    {
        std::lock_guard<std::mutex> guard(threads_->lock);
        threads_->owner = nullptr;
    }
    // Nobody waits for a proxy any more: every pipe wait ends with it.
    kill_all();
    std::unique_lock<std::mutex> guard(threads_->lock);
    const bool ended = threads_->ended.wait_for(guard, std::chrono::seconds(3), [this] { return threads_->running == 0; });
    guard.unlock();
    if (!ended)
        qInfo(LIFECYCLE "dtor threads still running.");
    // Facades that are still here have a dead proxy: deleting them is quick.
    created_.reset();
    if (creating_)
        canceled_.push_back(creating_);
    for (const auto& job : canceled_) {
        std::lock_guard<std::mutex> result(job->lock);
        job->facade.reset();
    }
    for (auto& retiring : retiring_) {
        bool in_use = false;
        for (const auto& user : std::as_const(retiring->users))
            in_use = in_use || (user && user->is_in_use());
        if (in_use)
            (void)retiring->facade.release();  // still called by a worker: never pulled away under it
        else
            retiring->facade.reset();
    }
    qDebug(LIFECYCLE "dtor done.");
}

std::set<pid_t> VtdlConnectionLifecycle::child_processes_of(const QString& path)
{
    std::set<pid_t> found;
    const QString program = QFileInfo(path).canonicalFilePath();
    if (program.isEmpty())
        return found;
    const pid_t self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const long pid = entry.toLong(&numeric);
        if (!numeric || parent_of(entry) != self)
            continue;
        if (QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).canonicalFilePath() == program)
            found.insert(static_cast<pid_t>(pid));
    }
    return found;
}

std::set<pid_t> VtdlConnectionLifecycle::new_proxies() const
{
    std::set<pid_t> pids = child_proxies();
    for (pid_t known : known_pids_)
        pids.erase(known);
    return pids;
}

void VtdlConnectionLifecycle::kill(const std::set<pid_t>& pids, const char* why) const
{
    const std::set<pid_t> running = child_proxies();
    for (pid_t pid : pids) {
        if (!running.count(pid))
            continue;
        qInfo(LIFECYCLE "kill (pid=%d, %s).", int(pid), why);
        ::kill(pid, SIGKILL);
    }
}

void VtdlConnectionLifecycle::kill_all()
{
    kill(child_proxies(), "exit");
}

void VtdlConnectionLifecycle::create(Factory factory)
{
    qDebug(LIFECYCLE "create ...");
    if (creating_) {
        qDebug(LIFECYCLE "create skipped [already_creating].");
        return;
    }
    auto job = std::make_shared<Job>();
    creating_ = job;
    std::shared_ptr<VtdlLifecycleThreads> threads = threads_;
    {
        std::lock_guard<std::mutex> guard(threads->lock);
        ++threads->running;
    }
    const QString program = proxy_path_;
    std::thread([threads, job, program, factory = std::move(factory)] {
        Facade facade;
        Failure failure = Failure::Other;
        const std::set<pid_t> before = child_processes_of(program);
        try {
            if (!job->canceled.load())
                facade = factory();
        } catch (const fs::VtfsFileSystemException&) {
            failure = Failure::FileSystem;
        } catch (const std::exception&) {
            failure = Failure::Standard;
        } catch (...) {
            failure = Failure::Other;
        }
        // Given up while the proxy was being started: the proxy this creation
        // started may have appeared after the owner looked for it.
        if (job->canceled.load())
            for (pid_t pid : child_processes_of(program))
                if (!before.count(pid))
                    ::kill(pid, SIGKILL);
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->done = true;
            job->failure = failure;
            job->facade = std::move(facade);
        }
        if (!threads->report([job](VtdlConnectionLifecycle* owner) { owner->on_created(job); })) {
            // Nobody will take it: the proxy is dead already (the owner killed it).
            std::lock_guard<std::mutex> guard(job->lock);
            job->facade.reset();
        }
        threads->finished_one();
    }).detach();
    qDebug(LIFECYCLE "create done.");
}

void VtdlConnectionLifecycle::on_created(const std::shared_ptr<Job>& job)
{
    Facade facade;
    Failure failure = Failure::Other;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        facade = std::move(job->facade);
        failure = job->failure;
    }
    qDebug(LIFECYCLE "on_created (ok=%d canceled=%d) ...", facade ? 1 : 0, job->canceled.load() ? 1 : 0);
    if (job == creating_)
        creating_.reset();
    canceled_.erase(std::remove(canceled_.begin(), canceled_.end(), job), canceled_.end());
    const std::set<pid_t> pids = new_proxies();
    if (job->canceled) {
        if (facade) {
            known_pids_.insert(pids.begin(), pids.end());
            auto retiring = std::make_unique<Retiring>();
            retiring->facade = std::move(facade);
            retiring->pids = pids;
            retiring_.push_back(std::move(retiring));
            start_release(retiring_.back().get());
        }
        qDebug(LIFECYCLE "on_created done [canceled].");
        check_idle();
        return;
    }
    if (!facade) {
        // A proxy that did not answer in time may still run.
        kill(pids, "creation_failed");
        emit creationFailed(failure);
        qDebug(LIFECYCLE "on_created done [failed].");
        check_idle();
        return;
    }
    created_ = std::move(facade);
    created_pids_ = pids;
    known_pids_.insert(pids.begin(), pids.end());
    emit created();
    qDebug(LIFECYCLE "on_created done.");
}

VtdlConnectionLifecycle::Facade VtdlConnectionLifecycle::take_created()
{
    return std::move(created_);
}

void VtdlConnectionLifecycle::cancel_creation()
{
    qDebug(LIFECYCLE "cancel_creation ...");
    if (!creating_) {
        qDebug(LIFECYCLE "cancel_creation skipped [not_creating].");
        return;
    }
    creating_->canceled = true;
    canceled_.push_back(std::move(creating_));
    kill_canceled();
    qDebug(LIFECYCLE "cancel_creation done.");
}

void VtdlConnectionLifecycle::release(Facade facade, const Users& users, const QList<QPointer<QObject>>& after)
{
    qDebug(LIFECYCLE "release ...");
    if (!facade) {
        qDebug(LIFECYCLE "release skipped [null].");
        return;
    }
    auto retiring = std::make_unique<Retiring>();
    retiring->facade = std::move(facade);
    retiring->users = users;
    retiring->after = after;
    // The facade taken last is the one the window held.
    retiring->pids = created_pids_;
    created_pids_.clear();
    Retiring* r = retiring.get();
    retiring_.push_back(std::move(retiring));
    for (const auto& user : std::as_const(r->users))
        if (user)
            connect(user, &QObject::destroyed, this, [this, r] { check_users(r); }, Qt::QueuedConnection);
    r->deadline.setSingleShot(true);
    connect(&r->deadline, &QTimer::timeout, this, [this, r] {
        kill(r->pids, r->releasing ? "release_deadline" : "operations_deadline");
    });
    r->deadline.start(kLeaveDeadlineMs);
    check_users(r);
    qDebug(LIFECYCLE "release done.");
}

void VtdlConnectionLifecycle::check_users(Retiring* retiring)
{
    // A late report about a facade released meanwhile.
    const bool known = std::any_of(retiring_.begin(), retiring_.end(), [retiring](const auto& r) { return r.get() == retiring; });
    if (!known || retiring->releasing)
        return;
    for (const auto& user : std::as_const(retiring->users))
        if (user && user->is_in_use())
            return;
    start_release(retiring);
}

void VtdlConnectionLifecycle::start_release(Retiring* retiring)
{
    qDebug(LIFECYCLE "start_release ...");
    retiring->releasing = true;
    retiring->deadline.disconnect(this);
    retiring->deadline.stop();
    connect(&retiring->deadline, &QTimer::timeout, this, [this, retiring] { kill(retiring->pids, "release_deadline"); });
    retiring->deadline.setSingleShot(true);
    retiring->deadline.start(kReleaseDeadlineMs);
    std::shared_ptr<VtdlLifecycleThreads> threads = threads_;
    {
        std::lock_guard<std::mutex> guard(threads->lock);
        ++threads->running;
    }
    std::thread([threads, retiring, facade = std::move(retiring->facade)]() mutable {
        facade.reset();
        threads->report([retiring](VtdlConnectionLifecycle* owner) { owner->on_released(retiring); });
        threads->finished_one();
    }).detach();
    qDebug(LIFECYCLE "start_release done.");
}

void VtdlConnectionLifecycle::on_released(Retiring* retiring)
{
    qDebug(LIFECYCLE "on_released ...");
    for (pid_t pid : retiring->pids)
        known_pids_.erase(pid);
    for (const QPointer<QObject>& object : std::as_const(retiring->after))
        delete object.data();
    for (auto it = retiring_.begin(); it != retiring_.end(); ++it) {
        if (it->get() == retiring) {
            retiring_.erase(it);
            break;
        }
    }
    check_idle();
    qDebug(LIFECYCLE "on_released done.");
}

void VtdlConnectionLifecycle::users_changed()
{
    std::vector<Retiring*> waiting;
    for (const auto& retiring : retiring_)
        waiting.push_back(retiring.get());
    for (Retiring* retiring : waiting)
        check_users(retiring);
}

// The creation waits for the proxy's pipe or its answers; without the proxy
// those waits end. A proxy that is only just being started is not there yet:
// it is looked for again shortly, and the lifecycle is not idle before it
// was found (or its creation has ended), so that no exit leaves it behind.
void VtdlConnectionLifecycle::kill_canceled()
{
    const std::set<pid_t> strays = new_proxies();
    kill(strays, "creation_canceled");
    bool waiting = false;
    for (const auto& job : canceled_) {
        job->proxy_killed = job->proxy_killed || !strays.empty();
        waiting = waiting || !job->proxy_killed;
    }
    if (waiting)
        QTimer::singleShot(kStrayLookMs, this, &VtdlConnectionLifecycle::kill_canceled);
    check_idle();
}

bool VtdlConnectionLifecycle::is_idle() const
{
    for (const auto& job : canceled_)
        if (!job->proxy_killed)
            return false;
    return !creating_ && retiring_.empty();
}

void VtdlConnectionLifecycle::when_idle(std::function<void()> done)
{
    if (is_idle()) {
        done();
        return;
    }
    idle_waiters_.push_back(std::move(done));
}

void VtdlConnectionLifecycle::check_idle()
{
    if (!is_idle())
        return;
    emit idle();
    std::vector<std::function<void()>> waiters;
    waiters.swap(idle_waiters_);
    for (auto& waiter : waiters)
        waiter();
}
