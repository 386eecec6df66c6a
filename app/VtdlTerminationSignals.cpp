/*
 * Carries termination signals from a handler into the Qt event loop through a non-blocking pipe.
 * The handler writes one byte per signal, the notifier wakes on the read end, and the reader emits
 * one Qt signal per byte. The pipe ends are process-wide, so a second watcher stays inactive while
 * the first lives.
 */
#include "app/VtdlTerminationSignals.h"

#include <QDebug>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vtdl {

namespace {

// The pipe is process-wide, like the handlers that write into it.
// Atomic: the handler may run on any thread while the watcher goes.
int g_read_end = -1;
std::atomic<int> g_write_end{-1};

// Uses only calls allowed in a signal handler, and restores errno so that the interrupted code
// does not see a changed value.
extern "C" void on_termination_signal(int signal_number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: a full pipe already holds a pending request.
    const int end = g_write_end.load();
    if (end >= 0)
        (void)!::write(end, &byte, 1);
    errno = saved;
}

}  // namespace

VtdlTerminationSignals::VtdlTerminationSignals(QObject* parent) : QObject(parent)
{
    // Leaves `notifier_` null, which also keeps this object's destructor away from the first
    // watcher's pipe and handlers.
    if (g_read_end >= 0) {
        qWarning("vtdl::main signals skipped [already_watched].");
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("vtdl::main signals skipped [pipe_failed %d].", errno);
        return;
    }
    g_read_end = ends[0];
    // Set before the handlers are installed, so the first signal already finds the pipe.
    g_write_end.store(ends[1]);
    notifier_ = new QSocketNotifier(g_read_end, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &VtdlTerminationSignals::on_readable);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &previous_[i]);
}

VtdlTerminationSignals::~VtdlTerminationSignals()
{
    if (!notifier_)
        return;
    // The old handlers return before the pipe closes; the notifier goes before its descriptor
    // does.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
    delete notifier_;
    ::close(g_write_end.exchange(-1));
    ::close(g_read_end);
    // Allows a later watcher to be made.
    g_read_end = -1;
}

void VtdlTerminationSignals::on_readable()
{
    unsigned char bytes[16];
    ssize_t count = 0;
    // Drains the pipe until a read finds it empty; SIGTERM then SIGINT gives received(15), then
    // received(2).
    while ((count = ::read(g_read_end, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
}

}  // namespace vtdl
