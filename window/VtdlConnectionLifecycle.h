// Brings facades up and down off the user-interface thread. Creating a facade
// starts the proxy and waits for its pipe; releasing one closes the terminal
// and joins the proxy client's threads. Both can take as long as the proxy
// makes them, so each runs on a thread of its own and reports back queued.
// A proxy that does not let go in time is killed, which ends every wait on
// its pipe; a facade is deleted only once no operation calls it any more.
//
//   lifecycle.create([=] { return fs::VtfsZrpFileSystem::create(...); });
//   connect(&lifecycle, &VtdlConnectionLifecycle::created, ...);   // take_created()
//   lifecycle.release(std::move(facade), operations_still_using_it);
//   lifecycle.when_idle([=] { quit(); });
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <sys/types.h>
#include <vector>

namespace fs {
class VtfsZrpFileSystem;
}
class VtdlSessionSequentialOperation;

class VtdlConnectionLifecycle : public QObject {
    Q_OBJECT

public:
    using Facade = std::unique_ptr<fs::VtfsZrpFileSystem>;
    using Factory = std::function<Facade()>;
    using Users = QList<QPointer<VtdlSessionSequentialOperation>>;
    enum class Failure { FileSystem, Standard, Other };

    // How long operations may go on using a released facade, and how long
    // its release may take, before the proxy is killed.
    static constexpr int kLeaveDeadlineMs = 2000;
    static constexpr int kReleaseDeadlineMs = 2000;
    // How soon a canceled creation's proxy is looked for again.
    static constexpr int kStrayLookMs = 20;

    explicit VtdlConnectionLifecycle(const QString& proxy_path, QObject* parent = nullptr);
    // Kills the proxies still held and waits a bounded time for the threads.
    ~VtdlConnectionLifecycle() override;

    // At most one creation at a time; `created` or `creationFailed` follows.
    void create(Factory factory);
    bool is_creating() const { return creating_ != nullptr; }
    Facade take_created();
    // Gives the running creation up: its proxy is killed and the facade, if
    // one still arrives, is released. The creation's thread is not waited
    // for: without its proxy it touches nothing of the caller's any more
    // and ends by itself once the proxy client notices.
    void cancel_creation();

    // Deletes the facade once none of `users` is in use, on a thread of its
    // own; then deletes `after` (objects the proxy client may still call).
    void release(Facade facade, const Users& users, const QList<QPointer<QObject>>& after = {});
    // An operation has stopped using a facade without being deleted.
    void users_changed();
    // Nothing is being created or released.
    bool is_idle() const;
    // Runs `done` once idle (at once when idle already).
    void when_idle(std::function<void()> done);
    // Kills every proxy this program started, for an end that cannot wait.
    void kill_all();

    // The proxies this process started that are still running.
    std::set<pid_t> child_proxies() const { return child_processes_of(proxy_path_); }
    // The running child processes of this process whose program is `path`.
    static std::set<pid_t> child_processes_of(const QString& path);

signals:
    void created();
    void creationFailed(VtdlConnectionLifecycle::Failure failure);
    void idle();

private:
    struct Job;
    struct Retiring;

    void on_created(const std::shared_ptr<Job>& job);
    void check_users(Retiring* retiring);
    void start_release(Retiring* retiring);
    void on_released(Retiring* retiring);
    void kill(const std::set<pid_t>& pids, const char* why) const;
    void kill_canceled();
    std::set<pid_t> new_proxies() const;
    void check_idle();

    QString proxy_path_;
    std::shared_ptr<struct VtdlLifecycleThreads> threads_;
    std::shared_ptr<Job> creating_;
    std::vector<std::shared_ptr<Job>> canceled_;  // until their thread has reported
    Facade created_;
    std::set<pid_t> created_pids_;
    std::set<pid_t> known_pids_;  // proxies of facades alive or being released
    std::vector<std::unique_ptr<Retiring>> retiring_;
    std::vector<std::function<void()>> idle_waiters_;
};

Q_DECLARE_METATYPE(VtdlConnectionLifecycle::Failure)
