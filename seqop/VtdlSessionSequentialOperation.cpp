#include "seqop/VtdlSessionSequentialOperation.h"

#include "fs/VtfsLogMask.h"
#include "fs/base/VtfsFileSystemException.h"

#include <QThread>
#include <QtGlobal>
#include <chrono>
#include <thread>

namespace {
constexpr auto kPollStep = std::chrono::milliseconds(16);
constexpr auto kFinishLimit = std::chrono::milliseconds(500);
}  // namespace

VtdlSessionSequentialOperation::VtdlSessionSequentialOperation(const QString& name, QObject* parent)
    : QObject(parent),
      name_(name),
      created_(QDateTime::currentDateTime()),
      owner_gone_(std::make_shared<std::atomic<bool>>(false))
{
    if (parent) {
        // Direct: the flag must be up before the parent deletes its children.
        std::shared_ptr<std::atomic<bool>> flag = owner_gone_;
        connect(parent, &QObject::destroyed, parent, [flag] { flag->store(true); }, Qt::DirectConnection);
    }
}

VtdlSessionSequentialOperation::~VtdlSessionSequentialOperation() = default;

void VtdlSessionSequentialOperation::set_conflict(const VtdlSessionSequentialOperation& other)
{
    conflict_created_ = other.created();
    conflict_name_ = other.name();
    conflict_description_ = other.description();
}

QString VtdlSessionSequentialOperation::log_name() const
{
    return QStringLiteral("%1 (%2)").arg(name_).arg(sequence_);
}

void VtdlSessionSequentialOperation::wait_for_finished()
{
    qDebug("vtdl::sess_seqop::wait_for_finished ...");
    const auto start = std::chrono::steady_clock::now();
    while (!is_finished() && std::chrono::steady_clock::now() - start < kFinishLimit)
        std::this_thread::sleep_for(kPollStep);
    qDebug("vtdl::sess_seqop::wait_for_finished done.");
}

void VtdlSessionSequentialOperation::wait_for_released()
{
    qDebug("vtdl::sess_seqop::wait_for_released ...");
    const auto start = std::chrono::steady_clock::now();
    while (in_worker_.load() && std::chrono::steady_clock::now() - start < kFinishLimit)
        std::this_thread::sleep_for(kPollStep);
    qDebug("vtdl::sess_seqop::wait_for_released done.");
}

bool VtdlSessionSequentialOperation::is_abandoned() const
{
    return owner_gone_->load() || (queue_stopped_ && queue_stopped_->load());
}

bool VtdlSessionSequentialOperation::is_in_use() const
{
    // The worker's mark first: an operation can be marked finished by its
    // owner while exec is still returning.
    if (in_worker_.load())
        return true;
    return !is_finished() && queue_stopped_ && !queue_stopped_->load();
}

void VtdlSessionSequentialOperation::attach_queue(std::shared_ptr<const std::atomic<bool>> queue_stopped)
{
    queue_stopped_ = std::move(queue_stopped);
}

bool VtdlSessionSequentialOperation::default_can_register_with(const VtdlSessionSequentialOperation* other)
{
    return other == nullptr || other->name() == QLatin1String("touch");
}

void VtdlSessionSequentialOperation::set_in_worker(bool in_worker)
{
    worker_thread_.store(in_worker ? QThread::currentThread() : nullptr);
    in_worker_.store(in_worker);
}

void VtdlSessionSequentialOperation::detach_from_worker()
{
    owner_gone_->store(true);
    if (worker_thread_.load() == QThread::currentThread())
        return;
    while (in_worker_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool VtdlSessionSequentialOperation::perform(const char* log_prefix, const QString& title,
                                             const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const fs::VtfsFileSystemException& e) {
        qDebug("%s::exec aborted [fs_exception, (disconnected=%d)].", log_prefix, e.disconnected() ? 1 : 0);
        emit fileSystemExceptionThrown(title, e.message(), e.disconnected());
    } catch (const std::exception& e) {
        qInfo("%s::exec aborted [std_exception, %s].", log_prefix,
              fs::VtfsLogMask::mask_utf8(e.what()).c_str());
    } catch (...) {
        qInfo("%s::exec aborted [thrown].", log_prefix);
    }
    return false;
}

void VtdlSessionSequentialOperation::run_exec(const char* log_prefix, const QString& title,
                                              std::atomic<bool>& finished, const std::function<void()>& work,
                                              const std::function<void()>& after)
{
    qDebug("%s::exec ...", log_prefix);
    const bool performed = perform(log_prefix, title, [&] {
        work();
        qDebug("%s::exec performed.", log_prefix);
    });
    if (!performed) {
        finished.store(true);
        qDebug("%s::exec skipped [not_performed].", log_prefix);
        return;
    }
    after();
    finished.store(true);
    qDebug("%s::exec done.", log_prefix);
}

bool VtdlSessionSequentialOperation::wait_until(const std::function<bool()>& done, int step_ms) const
{
    while (!done()) {
        if (is_abandoned())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return true;
}
