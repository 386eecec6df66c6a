// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made
// the watcher, so that the program ends through its event loop (the window's
// teardown stops the proxy) instead of dying with a proxy left behind. The
// signal handler only writes the number into a pipe; a QSocketNotifier on
// the other end reads it. One watcher per process; the previous handlers
// come back when it is destroyed.
//
//   VtdlTerminationSignals watcher;
//   QObject::connect(&watcher, &VtdlTerminationSignals::received, ...);
#pragma once

#include <QObject>
#include <array>
#include <csignal>

class QSocketNotifier;

namespace vtdl {

class VtdlTerminationSignals : public QObject {
    Q_OBJECT

public:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

    explicit VtdlTerminationSignals(QObject* parent = nullptr);
    ~VtdlTerminationSignals() override;
    VtdlTerminationSignals(const VtdlTerminationSignals&) = delete;
    VtdlTerminationSignals& operator=(const VtdlTerminationSignals&) = delete;

    // False when the pipe could not be made: the signals keep their default.
    bool is_active() const { return notifier_ != nullptr; }

signals:
    void received(int signal_number);

private:
    void on_readable();

    QSocketNotifier* notifier_ = nullptr;
    std::array<struct sigaction, kSignals.size()> previous_{};
};

}  // namespace vtdl
