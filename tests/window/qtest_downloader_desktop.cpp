// What the desktop hears from whole downloads against the real proxy, on a
// private bus of the test's own with stand-ins for the notification service
// and a logind that refuses the sleep lock: the launcher bar's last values,
// one notification per end with its hints, and the lock asked for once per
// transfer state.
#include "app/VtdlDesktopIntegration.h"
#include "support_private_bus.h"
#include "support_window_harness.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

using wintest::WindowHarness;
using State = VtdlDownloader::DlState;

namespace {

// Answers Notify with a new id and keeps what was asked.
class NotificationStandIn : public QDBusVirtualObject {
public:
    struct Sent {
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Sent> sent;

    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Notify"))
            return false;
        const QList<QVariant> args = message.arguments();
        sent.append({args.value(3).toString(), args.value(4).toString(),
                     qdbus_cast<QVariantMap>(args.value(6))});
        return connection.send(message.createReply(QVariant::fromValue(uint(sent.size()))));
    }
};

// logind for a user without the right to block sleep.
class RefusingLogind : public QDBusVirtualObject {
public:
    int calls = 0;
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Inhibit"))
            return false;
        ++calls;
        return connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied")));
    }
};

struct Update {
    double progress;
    bool visible;
};

}  // namespace

class DownloaderDesktopTest : public QObject {
    Q_OBJECT

public slots:
    void onLauncherUpdate(const QString&, const QVariantMap& properties)
    {
        updates_.append({properties.value(QStringLiteral("progress")).toDouble(),
                          properties.value(QStringLiteral("progress-visible")).toBool()});
    }

private:
    VtdlTestPrivateBus bus_;
    QDBusConnection services_{QString()};
    NotificationStandIn notifications_;
    RefusingLogind logind_;
    QList<Update> updates_;

    // The window is not the active one, as when the user looks elsewhere.
    static void look_elsewhere(QWidget& other)
    {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    }

    void check_launcher_ended(bool completed)
    {
        QTRY_VERIFY(!updates_.isEmpty() && !updates_.last().visible);
        QVERIFY2(updates_.size() >= 2, "the bar was shown before the end");
        const Update before = updates_.at(updates_.size() - 2);
        QVERIFY(before.visible);
        if (completed)
            QCOMPARE(before.progress, 1.0);
        else
            QVERIFY(before.progress < 1.0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(QStringLiteral(VTDL_STAGING_DIR_VALUE "/zrp-terminal-proxy")),
                 "the staged proxy is built with the tests");
        QString error;
        QVERIFY2(bus_.start(&error), qPrintable(error));
        // Read by Qt when the program first asks for either bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
        services_ = bus_.connect(QStringLiteral("services"));
        QVERIFY(services_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications_));
        QVERIFY(services_.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(services_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &logind_));
        QVERIFY(services_.registerService(QStringLiteral("org.freedesktop.login1")));
        QVERIFY(services_.connect(QString(), QStringLiteral("/com/canonical/unity/launcherentry/vormel_tessaly_downloader"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
                                   SLOT(onLauncherUpdate(QString, QVariantMap))));
    }

    void init()
    {
        updates_.clear();
        notifications_.sent.clear();
        logind_.calls = 0;
    }

    void cleanupTestCase()
    {
        services_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        services_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        bus_.stop();
    }

    void completion()
    {
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(1024 * 1024);
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        QWidget other;
        look_elsewhere(other);
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        check_launcher_ended(true);
        QTRY_COMPARE(notifications_.sent.size(), 1);
        const auto sent = notifications_.sent.at(0);
        QCOMPARE(sent.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.complete"));
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).toInt(), 1);
        QVERIFY2(sent.body.contains(QDir::toNativeSeparators(h.destination())) && !sent.body.contains(QLatin1Char('\n')),
                 qPrintable(sent.body));
        // One transfer state: the refused lock was asked for once.
        QCOMPARE(logind_.calls, 1);
        h.close_window();
        QTest::qWait(100);
        QCOMPARE(notifications_.sent.size(), 1);
    }

    void diskFull()
    {
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(1024 * 1024);
        // Folders come first, this one last of them: the user has looked
        // away by the time it fails.
        h.server.random_file(QStringLiteral("zz later/big.bin"), 2 * 1024 * 1024);
        h.server.faults("fail=zz later/big.bin:0xA005\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        // Before the first box; the question it brings is answered "Continue".
        h.window->desktop()->set_free_space_source([](const QString&) { return qint64(4096); });
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        QWidget other;
        look_elsewhere(other);
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Suspended; }));
        check_launcher_ended(false);
        QTRY_COMPARE(notifications_.sent.size(), 1);
        const auto sent = notifications_.sent.at(0);
        QVERIFY2(sent.body.startsWith(QStringLiteral("Disk full")), qPrintable(sent.body));
        QCOMPARE(sent.hints.value(QStringLiteral("category")).toString(), QStringLiteral("transfer.error"));
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).toInt(), 2);
        QTest::qWait(300);
        QCOMPARE(notifications_.sent.size(), 1);
        QVERIFY(!h.window->is_in_auto_resume());
    }

    // Lost, counted down, reconnected and completed: two ends, two
    // notifications, the bar cleared after each, the lock asked for once
    // per transfer state.
    void lostConnectionThenCompletion()
    {
        WindowHarness h(QStringLiteral("speed=4M"));
        h.server.sample_tree(2 * 1024 * 1024);
        h.server.faults("drop-after=700000\n");
        h.folder_answer = h.destination();
        QVERIFY(h.start());
        QVERIFY(h.wait_for([&] { return h.window->dl_state() == State::Transferring; }));
        QWidget other;
        look_elsewhere(other);
        QVERIFY(h.wait_for([&] { return h.window->is_in_auto_resume(); }));
        check_launcher_ended(false);
        QTRY_COMPARE(notifications_.sent.size(), 1);
        QVERIFY2(notifications_.sent.at(0).body.contains(QStringLiteral("Reconnecting in 180 s")),
                 qPrintable(notifications_.sent.at(0).body));
        QCOMPARE(notifications_.sent.at(0).hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("transfer.error"));
        QCOMPARE(logind_.calls, 1);

        updates_.clear();
        h.advance_clock(VtdlDownloader::kAutoResumeSeconds + 1);
        QVERIFY(h.wait_for([&] { return h.window->is_completed() && !h.window->is_connected(); }));
        check_launcher_ended(true);
        QTRY_COMPARE(notifications_.sent.size(), 2);
        QCOMPARE(notifications_.sent.at(1).hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("transfer.complete"));
        QCOMPARE(logind_.calls, 2);
        QVERIFY(h.destination_matches());
    }
};

QTEST_MAIN(DownloaderDesktopTest)
#include "qtest_downloader_desktop.moc"
