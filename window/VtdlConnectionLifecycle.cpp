#include "window/VtdlConnectionLifecycle.h"

#include "fs/VtfsZrpFileSystem.h"
#include "fs/base/VtfsFileSystemException.h"
#include "platform/process.h"
#include "seqop/VtdlSessionSequentialOperation.h"
#include "zrptpc/ZrpTerminalProxyClientStart.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#define LIFECYCLE "vtdl::downloader::lifecycle::"

// The threads of one lifecycle (creations and releases), shared with them:
// they report to the owner while it exists and count themselves out, so
// that the owner's destructor can wait for them with a deadline instead of
// joining without one.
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
    void started_one()
    {
        std::lock_guard<std::mutex> guard(lock);
        ++running;
    }
    void finished_one()
    {
        std::lock_guard<std::mutex> guard(lock);
        --running;
        ended.notify_all();
    }
};

namespace {

// Counts one release as running for as long as its report exists: the
// report is dropped (and this destroyed) on the releasing thread when the
// context has gone, or on the owner's thread after it ran.
struct ReleaseTicket {
    explicit ReleaseTicket(std::shared_ptr<VtdlLifecycleThreads> threads) : threads(std::move(threads))
    {
        this->threads->started_one();
    }
    ~ReleaseTicket() { threads->finished_one(); }
    ReleaseTicket(const ReleaseTicket&) = delete;
    ReleaseTicket& operator=(const ReleaseTicket&) = delete;
    std::shared_ptr<VtdlLifecycleThreads> threads;
};

}  // namespace

// One creation. The result stays here until the owner takes it, so that a
// facade is never lost between the thread and a departing owner.
struct VtdlConnectionLifecycle::Job {
    std::mutex lock;
    std::atomic<bool> canceled{false};
    VtdlConnectionLifecycle::Start start = std::make_shared<zrptpc::ZrpTerminalProxyClientStart>();
    Facade facade;
    Failure failure = Failure::Other;
};

struct VtdlConnectionLifecycle::Retiring {
    Facade facade;  // until handed to its release
    Users users;
    QList<QPointer<QObject>> after;
    pid_t pid = -1;
    QTimer deadline;
    bool releasing = false;
};

VtdlConnectionLifecycle::VtdlConnectionLifecycle(QObject* parent)
    : QObject(parent), threads_(std::make_shared<VtdlLifecycleThreads>()),
      release_context_(std::make_unique<QObject>())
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
    // Reports of releases still on their way are dropped with their context.
    release_context_.reset();
    // Nobody waits for a proxy any more: every wait on one ends with it.
    kill_all();
    std::unique_lock<std::mutex> guard(threads_->lock);
    const bool ended = threads_->ended.wait_for(guard, std::chrono::seconds(3), [this] { return threads_->running == 0; });
    guard.unlock();
    if (!ended)
        qInfo(LIFECYCLE "dtor threads still running.");
    // Facades that are still here have lost their proxy: deleting them is quick.
    created_.reset();
    in_use_.reset();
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

void VtdlConnectionLifecycle::kill_all()
{
    qDebug(LIFECYCLE "kill_all ...");
    std::vector<std::shared_ptr<Job>> jobs = canceled_;
    if (creating_)
        jobs.push_back(creating_);
    for (const auto& job : jobs)
        job->start->cancel();
    if (created_ && created_->cut_link())
        qInfo(LIFECYCLE "kill (pid=%d, exit).", int(created_->proxy_pid()));
    for (const auto& retiring : retiring_) {
        if (retiring->facade) {
            if (retiring->facade->cut_link())
                qInfo(LIFECYCLE "kill (pid=%d, exit).", int(retiring->pid));
        } else if (retiring->pid > 0 && platform::kill_detached(retiring->pid)) {
            qInfo(LIFECYCLE "kill (pid=%d, exit).", int(retiring->pid));
        }
    }
    qDebug(LIFECYCLE "kill_all done.");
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
    threads->started_one();
    std::thread([threads, job, factory = std::move(factory)] {
        Facade facade;
        Failure failure = Failure::Other;
        try {
            if (!job->start->cancelled())
                facade = factory(job->start);
        } catch (const fs::VtfsFileSystemException&) {
            failure = Failure::FileSystem;
        } catch (const std::exception&) {
            failure = Failure::Standard;
        } catch (...) {
            failure = Failure::Other;
        }
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->failure = failure;
            job->facade = std::move(facade);
        }
        if (!threads->report([job](VtdlConnectionLifecycle* owner) { owner->on_created(job); })) {
            // Nobody will take it: its start was cancelled with the owner.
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
    if (job->canceled) {
        // Its proxy was killed by the cancel: the release is quick.
        if (facade)
            retire(std::move(facade), {}, {});
        qDebug(LIFECYCLE "on_created done [canceled].");
        check_idle();
        return;
    }
    if (!facade) {
        // A failed creation has killed the proxy it started.
        emit creationFailed(failure);
        qDebug(LIFECYCLE "on_created done [failed].");
        check_idle();
        return;
    }
    created_ = std::move(facade);
    emit created();
    qDebug(LIFECYCLE "on_created done.");
}

VtdlConnectionLifecycle::Facade VtdlConnectionLifecycle::take_created()
{
    return std::move(created_);
}

void VtdlConnectionLifecycle::use_created()
{
    in_use_ = take_created();
}

void VtdlConnectionLifecycle::release_in_use(const Users& users, const QList<QPointer<QObject>>& after)
{
    release(std::move(in_use_), users, after);
}

void VtdlConnectionLifecycle::cancel_creation()
{
    qDebug(LIFECYCLE "cancel_creation ...");
    if (!creating_) {
        qDebug(LIFECYCLE "cancel_creation skipped [not_creating].");
        return;
    }
    std::shared_ptr<Job> job = std::move(creating_);
    job->canceled = true;
    job->start->cancel();
    canceled_.push_back(job);
    // Its thread ends once the proxy is gone; one that does not report in
    // time is no longer waited for (the proxy has been killed regardless).
    // (No timer in the job: its last owner may be the creation's thread.)
    std::weak_ptr<Job> weak = job;
    QTimer::singleShot(kCancelDeadlineMs, this, [this, weak] {
        if (std::shared_ptr<Job> late = weak.lock())
            settle_canceled(late);
    });
    qDebug(LIFECYCLE "cancel_creation done.");
}

void VtdlConnectionLifecycle::settle_canceled(const std::shared_ptr<Job>& job)
{
    if (std::find(canceled_.begin(), canceled_.end(), job) == canceled_.end())
        return;  // it has reported
    qInfo(LIFECYCLE "cancel_creation not_reported (pid=%d).", int(job->start->pid()));
    canceled_.erase(std::remove(canceled_.begin(), canceled_.end(), job), canceled_.end());
    check_idle();
}

void VtdlConnectionLifecycle::release(Facade facade, const Users& users, const QList<QPointer<QObject>>& after)
{
    qDebug(LIFECYCLE "release ...");
    if (!facade) {
        qDebug(LIFECYCLE "release skipped [null].");
        return;
    }
    retire(std::move(facade), users, after);
    qDebug(LIFECYCLE "release done.");
}

void VtdlConnectionLifecycle::retire(Facade facade, const Users& users, const QList<QPointer<QObject>>& after)
{
    auto retiring = std::make_unique<Retiring>();
    retiring->pid = facade->proxy_pid();
    retiring->facade = std::move(facade);
    retiring->users = users;
    retiring->after = after;
    Retiring* r = retiring.get();
    retiring_.push_back(std::move(retiring));
    for (const auto& user : std::as_const(r->users))
        if (user)
            connect(user, &QObject::destroyed, this, [this, r] { check_users(r); }, Qt::QueuedConnection);
    // Operations stuck on a proxy that no longer answers leave the facade
    // once its link is cut.
    r->deadline.setSingleShot(true);
    connect(&r->deadline, &QTimer::timeout, this, [r] {
        if (r->facade && r->facade->cut_link())
            qInfo(LIFECYCLE "kill (pid=%d, operations_deadline).", int(r->pid));
    });
    r->deadline.start(kLeaveDeadlineMs);
    check_users(r);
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
    qDebug(LIFECYCLE "start_release (pid=%d) ...", int(retiring->pid));
    retiring->releasing = true;
    retiring->deadline.stop();
    auto ticket = std::make_shared<ReleaseTicket>(threads_);
    fs::VtfsZrpFileSystem::release_async(
        std::move(retiring->facade), release_context_.get(),
        [this, retiring, ticket] { on_released(retiring); }, std::chrono::milliseconds(kReleaseDeadlineMs));
    qDebug(LIFECYCLE "start_release done.");
}

void VtdlConnectionLifecycle::on_released(Retiring* retiring)
{
    qDebug(LIFECYCLE "on_released ...");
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

bool VtdlConnectionLifecycle::is_idle() const
{
    return !creating_ && canceled_.empty() && retiring_.empty();
}

void VtdlConnectionLifecycle::check_idle()
{
    if (!is_idle())
        return;
    emit idle();
}
