// A D-Bus of the test's own: a dbus-daemon with no service activation on a
// socket in a temporary folder, and, on top of it, a real notification
// daemon (dunst on a private Xvfb display). Everything started is ended by
// the destructors.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class VtdlTestPrivateBus {
public:
    VtdlTestPrivateBus() = default;
    VtdlTestPrivateBus(const VtdlTestPrivateBus&) = delete;
    VtdlTestPrivateBus& operator=(const VtdlTestPrivateBus&) = delete;
    ~VtdlTestPrivateBus() { stop(); }

    // False, with the reason, when the daemon did not come up.
    bool start(QString* error);
    void stop();

    QString address() const { return address_; }
    // A new connection under its own name, closed by stop().
    QDBusConnection connect(const QString& name);
    // Polls until a name has an owner on the bus or the time is up.
    bool waitForName(const QString& name, int timeoutMs = 5000);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

class VtdlTestNotificationDaemon {
public:
    VtdlTestNotificationDaemon() = default;
    VtdlTestNotificationDaemon(const VtdlTestNotificationDaemon&) = delete;
    VtdlTestNotificationDaemon& operator=(const VtdlTestNotificationDaemon&) = delete;
    ~VtdlTestNotificationDaemon() { stop(); }

    // Empty when dunst and Xvfb are installed, else what is missing.
    static QString missingPrograms();

    bool start(VtdlTestPrivateBus& bus, QString* error);
    void stop();

private:
    QTemporaryDir dir_;
    QProcess display_;
    QProcess daemon_;
};
