/*
 * Runs a D-Bus daemon of its own in a temporary folder and, on top of it, dunst on a virtual X
 * display, so that notifications can be tested apart from the user's desktop. The bus has to be
 * started first, since the notification daemon is given its address. Both learn what they need,
 * the bus address and the display number, from the first line a child process prints. Failures
 * come back as false with a text in error, and child processes already running are ended.
 */
#include "support_private_bus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

// No <servicedir>: nothing is started on demand, so a missing service stays
// missing, as it is on a desktop without it.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Asks politely first and kills after 3 seconds, so it can take about 6 seconds in all. A process
// that never started or has already ended is left alone.
void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Waits for a whole line, but gives up at the deadline or when the process ends. The result is
// empty if nothing came; text without a line end is returned as far as it got.
QString readLine(QProcess& process, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // At least 1 ms is passed on, since a negative time would mean waiting without limit.
    while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    return QString::fromUtf8(process.readLine()).trimmed();
}

}  // namespace

bool VtdlTestPrivateBus::start(QString* error)
{
    if (!dir_.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString configPath = dir_.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    config.write(QString::fromLatin1(kBusConfig).arg(dir_.path()).toUtf8());
    // Closed before the daemon starts, so that the buffered text is in the file when it is read.
    config.close();

    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon stays the child that endProcess can stop. The 1 sends its address
    // to standard output, while errors stay on their own channel for the message below.
    daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configPath,
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
        return false;
    }
    address_ = readLine(daemon_, 5000);
    if (address_.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address: ") + QString::fromUtf8(daemon_.readAllStandardError());
        endProcess(daemon_);
        return false;
    }
    return true;
}

// Clients are disconnected while the bus still runs, and only then is it ended. A second call
// finds an empty list and a stopped process and does nothing.
void VtdlTestPrivateBus::stop()
{
    for (const QString& name : std::as_const(connections_))
        QDBusConnection::disconnectFromBus(name);
    connections_.clear();
    endProcess(daemon_);
    address_.clear();
}

QDBusConnection VtdlTestPrivateBus::connect(const QString& name)
{
    // Remembered by name, so that stop can disconnect it.
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

// Asks the bus every 50 ms. A timeout of 0 gives false without asking once, and the probe
// connection stays open until stop.
bool VtdlTestPrivateBus::waitForName(const QString& name, int timeoutMs)
{
    QDBusConnection probe = connect(QStringLiteral("vtdl-test-probe"));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (probe.interface()->isServiceRegistered(name))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Empty when both programs are found, otherwise a list such as "dunst, Xvfb".
QString VtdlTestNotificationDaemon::missingPrograms()
{
    QStringList missing;
    for (const char* program : {"dunst", "Xvfb"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            missing << QString::fromLatin1(program);
    }
    return missing.join(QStringLiteral(", "));
}

bool VtdlTestNotificationDaemon::start(VtdlTestPrivateBus& bus, QString* error)
{
    // Xvfb picks a free display itself and names it on standard output.
    display_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("640x480x24")});
    const QString display = readLine(display_, 10000);
    if (display.isEmpty()) {
        *error = QStringLiteral("Xvfb named no display: ") + QString::fromUtf8(display_.readAllStandardError());
        endProcess(display_);
        return false;
    }
    // An empty configuration: dunst's built-in defaults, whatever the
    // machine's user has set up.
    const QString configPath = dir_.filePath(QStringLiteral("dunstrc"));
    QFile config(configPath);
    config.open(QIODevice::WriteOnly);
    config.close();

    // Starts from the machine's environment and redirects only the display and the bus: a display
    // number of 99 becomes ":99". Without WAYLAND_DISPLAY dunst cannot turn to a running Wayland
    // session instead of Xvfb.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    daemon_.setProcessEnvironment(environment);
    // The output serves only the error text below, so both channels are read as one.
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    daemon_.start(QStringLiteral("dunst"), {QStringLiteral("-conf"), configPath});
    // A started process has not necessarily taken its bus name yet, and notifications can be
    // delivered only after that. On failure stop ends Xvfb as well.
    if (!daemon_.waitForStarted(5000) || !bus.waitForName(QStringLiteral("org.freedesktop.Notifications"))) {
        *error = QStringLiteral("dunst did not take the notification service: ") + QString::fromUtf8(daemon_.readAll());
        stop();
        return false;
    }
    return true;
}

// In reverse order of the start: dunst ends while its display still exists.
void VtdlTestNotificationDaemon::stop()
{
    endProcess(daemon_);
    endProcess(display_);
}
