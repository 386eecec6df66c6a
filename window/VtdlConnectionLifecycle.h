// Brings facades up and down off the user-interface thread, and holds the one
// in use between the two. Creating a facade starts the proxy and waits for
// its pipe; releasing one closes the terminal and joins the proxy client's
// threads. Both can take as long as the proxy makes them, so each runs on a
// thread of its own and reports back queued.
// A creation given up is cancelled through its start (the pipe wait ends,
// the proxy is killed); a facade whose operations do not let go in time has
// its link cut; its release kills the proxy after a deadline. A facade is
// deleted only once no operation calls it any more.
//
//   lifecycle.create([=](const auto& start) { return fs::VtfsZrpFileSystem::create(..., start); });
//   connect(&lifecycle, &VtdlConnectionLifecycle::created, ...);   // use_created()
//   lifecycle.release_in_use(operations_still_using_it);
//   connect(&lifecycle, &VtdlConnectionLifecycle::idle, ...);   // nothing left to end
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace fs {
class VtfsZrpFileSystem;
}
namespace zrptpc {
class ZrpTerminalProxyClientStart;
}
class VtdlSessionSequentialOperation;

class VtdlConnectionLifecycle : public QObject {
    Q_OBJECT

public:
    using Facade = std::unique_ptr<fs::VtfsZrpFileSystem>;
    using Start = std::shared_ptr<zrptpc::ZrpTerminalProxyClientStart>;
    // Makes the facade with the proxy start it is handed (see
    // fs::VtfsZrpFileSystem::create), so that the creation can be called off.
    using Factory = std::function<Facade(const Start&)>;
    using Users = QList<QPointer<VtdlSessionSequentialOperation>>;
    enum class Failure { FileSystem, Standard, Other };

    // How long operations may go on using a released facade before its link
    // is cut, and how long its release may take before the proxy is killed.
    static constexpr int kLeaveDeadlineMs = 2000;
    static constexpr int kReleaseDeadlineMs = 2000;
    // How long a cancelled creation may take to report before it is no
    // longer waited for (its proxy has been killed by then).
    static constexpr int kCancelDeadlineMs = 2000;

    explicit VtdlConnectionLifecycle(QObject* parent = nullptr);
    // Kills the proxies still held and waits a bounded time for the threads.
    ~VtdlConnectionLifecycle() override;

    // At most one creation at a time; `created` or `creationFailed` follows.
    void create(Factory factory);
    bool is_creating() const { return creating_ != nullptr; }
    Facade take_created();
    // Gives the running creation up: its start is cancelled (the pipe wait
    // ends, the proxy is killed) and the facade, if one still arrives, is
    // released. Idle again once the creation's thread has reported.
    void cancel_creation();

    // The facade the window works with: the one created, once taken into
    // use, until it is released.
    fs::VtfsZrpFileSystem* in_use() const { return in_use_.get(); }
    void use_created();
    void release_in_use(const Users& users, const QList<QPointer<QObject>>& after = {});

    // Deletes the facade once none of `users` is in use, on a thread of its
    // own; then deletes `after` (objects the proxy client may still call).
    void release(Facade facade, const Users& users, const QList<QPointer<QObject>>& after = {});
    // An operation has stopped using a facade without being deleted.
    void users_changed();
    // Nothing is being created or released.
    bool is_idle() const;
    // Kills every proxy this lifecycle started, for an end that cannot wait.
    void kill_all();

signals:
    void created();
    void creationFailed(VtdlConnectionLifecycle::Failure failure);
    void idle();

private:
    struct Job;
    struct Retiring;

    void on_created(const std::shared_ptr<Job>& job);
    void settle_canceled(const std::shared_ptr<Job>& job);
    void retire(Facade facade, const Users& users, const QList<QPointer<QObject>>& after);
    void check_users(Retiring* retiring);
    void start_release(Retiring* retiring);
    void on_released(Retiring* retiring);
    void check_idle();

    std::shared_ptr<struct VtdlLifecycleThreads> threads_;
    // The context of the releases' reports: gone first in the destructor,
    // so that a report still on its way is dropped, not run.
    std::unique_ptr<QObject> release_context_;
    std::shared_ptr<Job> creating_;
    std::vector<std::shared_ptr<Job>> canceled_;  // until their thread has reported
    Facade created_;
    Facade in_use_;
    std::vector<std::unique_ptr<Retiring>> retiring_;
};

Q_DECLARE_METATYPE(VtdlConnectionLifecycle::Failure)
