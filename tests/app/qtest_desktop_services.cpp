// The desktop services against small stand-ins for the portal, logind and a
// notification service on a private bus, and against a real notification
// daemon (dunst) where it is installed.
#include "app/VtdlDesktopIntegration.h"
#include "app/VtdlDesktopLauncherProgress.h"
#include "app/VtdlDesktopSleepInhibitor.h"
#include "app/VtdlEndNotice.h"
#include "support_private_bus.h"
#include "widgets/VtqwTranslator.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVariantMap>

#include <poll.h>
#include <unistd.h>

#include <memory>
#include <vector>

using vtdl::VtdlDesktopIntegration;
using vtdl::VtdlDesktopLauncherProgress;
using vtdl::VtdlEndNotice;

// One inhibition of the portal stand-in; Close ends it.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // Counts itself as open in the portal's counter, which it reaches through the pointer; the
    // portal is its parent, so that counter outlives its use.
    FakePortalRequest(int* open, QObject* parent) : QObject(parent), open_(open) { ++*open_; }
public slots:
    void Close()
    {
        // A second Close must not lower the count again, or a lock closed twice would hide another
        // that is still open.
        if (closed_)
            return;
        closed_ = true;
        --*open_;
    }

private:
    int* open_;
    bool closed_ = false;
};

// Answers Inhibit with the path of a fresh request object, on which the client later calls Close
// to give the lock up. open is the number of requests not closed yet and calls the number made so
// far, so a test can tell one lock held throughout from one that was released and taken again.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit FakePortal(QDBusConnection connection) : connection_(connection) {}
    int open = 0;
    int calls = 0;
    uint lastFlags = 0;
    QString lastReason;
public slots:
    QDBusObjectPath Inhibit(const QString&, uint flags, const QVariantMap& options)
    {
        ++calls;
        lastFlags = flags;
        lastReason = options.value(QStringLiteral("reason")).toString();
        // The call number makes the path unique: r1 for the first request, r2 for the second.
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/test/r%1").arg(calls);
        // Exported before the path is returned, so a Close that follows at once finds the object.
        connection_.registerObject(path, new FakePortalRequest(&open, this), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection connection_;
};

// Hands out the write end of a pipe per lock; a lock is open while its read
// end has not seen every copy of the write end closed.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        for (int fd : read_ends_)
            ::close(fd);
    }
    int calls = 0;
    // Set: the next answer waits for answerHeld(), as from a slow service.
    bool holdAnswer = false;
    // Set: every request is refused, as logind does for a user without the right.
    bool refuse = false;
    QString lastWhat;
    QString lastMode;
    // Polls without waiting. While a copy of the write end is open and nothing is written, poll()
    // returns 0 and the lock counts; once the last copy is closed it reports a hang-up and returns
    // 1. With two locks of which one was given up the result is 1.
    int openLocks() const
    {
        int count = 0;
        for (int fd : read_ends_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++count;
        }
        return count;
    }
public slots:
    // Makes a pipe per request and returns its write end as the lock. Closing the descriptor is
    // what releases the lock; unlike with the portal there is no Close call.
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        ++calls;
        lastWhat = what;
        lastMode = mode;
        if (refuse) {
            // The error is the answer; the empty descriptor returned after it is not sent.
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            return QDBusUnixFileDescriptor();
        }
        int ends[2];
        if (::pipe(ends) != 0)
            return QDBusUnixFileDescriptor();
        read_ends_.push_back(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);  // takes a copy
        ::close(ends[1]);
        if (holdAnswer) {
            // With the delayed reply Qt ignores the returned value, and the prepared message keeps
            // its own copy of the descriptor. The lock therefore counts as open while the answer
            // is held back.
            setDelayedReply(true);
            held_ = message().createReply(QVariant::fromValue(lock));
            // connection() is valid just during the call, so its name is kept for answerHeld().
            held_on_ = connection().name();
            return QDBusUnixFileDescriptor();
        }
        return lock;
    }

public:
    // Sends the answer kept by Inhibit(); a test has to see calls rise first, or there is no
    // message to send.
    void answerHeld()
    {
        QDBusConnection(held_on_).send(held_);
        // Dropping the message closes the copy in it; kept, it would leave the write end open and
        // openLocks() could not return to zero.
        held_ = QDBusMessage();
    }

private:
    std::vector<int> read_ends_;
    QDBusMessage held_;
    QString held_on_;
};

// Records what is sent and hands out ids: a replacing call gets its old id back, a new one 100
// plus the number of calls so far, this one included. The first is thus 101; a third call that is
// new after one replacement gets 103.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent {
        QString app;
        uint replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Sent> sent;
public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        sent.append({app, replaces, icon, summary, body, actions, hints});
        return replaces != 0 ? replaces : uint(100 + sent.size());
    }
};

class LauncherListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString uri;
        double progress;
        bool visible;
    };
    QList<Update> updates;
public slots:
    void onUpdate(const QString& uri, const QVariantMap& properties)
    {
        // A property missing from the signal reads as 0.0 or false, so an update without
        // progress-visible counts as hidden.
        updates.append({uri, properties.value(QStringLiteral("progress")).toDouble(),
                        properties.value(QStringLiteral("progress-visible")).toBool()});
    }
};

class DesktopServicesTest : public QObject {
    Q_OBJECT

private:
    enum Release { ByInactive, ByCompletion, ByFailure, ByShutdown, ByDestruction };
    std::unique_ptr<VtdlTestPrivateBus> bus_;
    // QDBusConnection has no default constructor; these unconnected ones are replaced in init().
    QDBusConnection client_{QString()};
    QDBusConnection services_{QString()};
    // Qt keeps connections by name, so a number per test keeps them apart.
    int round_ = 0;
    QStringList names_;

    // Serves object at path under a well-known name, released again in cleanup().
    bool serve(const QString& service, const QString& path, QObject* object)
    {
        // The object is registered before the name, so a client that sees the name can already
        // call it. The name is noted before it is requested, so cleanup() covers a failed request
        // too.
        if (!services_.registerObject(path, object, QDBusConnection::ExportAllSlots))
            return false;
        names_.append(service);
        return services_.registerService(service);
    }

    // Both connections of the integration are the same private one, so the portal, logind and the
    // notification service are all looked up on the test bus.
    std::unique_ptr<VtdlDesktopIntegration> makeIntegration()
    {
        return std::make_unique<VtdlDesktopIntegration>(client_, client_);
    }
    // Stops the transfer in one of the ways that must give the lock up. The pointer is passed by
    // reference because ByDestruction empties it; callers must not use it afterwards.
    static void releaseBy(Release how, std::unique_ptr<VtdlDesktopIntegration>& desktop)
    {
        switch (how) {
        case ByInactive:
            desktop->transfer_active(false);
            break;
        case ByCompletion:
            // true says that the window is active, so no notification is tried; these rows are
            // about the lock.
            desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, QString()), true);
            break;
        case ByFailure:
            desktop->ended(VtdlEndNotice(VtdlEndNotice::Interrupted, QString()), true);
            break;
        case ByShutdown:
            desktop->shutdown();
            break;
        case ByDestruction:
            desktop.reset();
            break;
        }
    }
    // Shared by the portal and the logind test, which must release in the same five cases.
    static void addReleaseRows()
    {
        QTest::addColumn<int>("release");
        QTest::newRow("transfer inactive") << int(ByInactive);
        QTest::newRow("completed") << int(ByCompletion);
        QTest::newRow("failed") << int(ByFailure);
        QTest::newRow("shutdown") << int(ByShutdown);
        QTest::newRow("destroyed") << int(ByDestruction);
    }

private slots:
    void initTestCase()
    {
        bus_ = std::make_unique<VtdlTestPrivateBus>();
        QString error;
        QVERIFY2(bus_->start(&error), qPrintable(error));
    }

    // Each test gets fresh connections, so no service of an earlier one is left.
    void init()
    {
        ++round_;
        client_ = bus_->connect(QStringLiteral("client%1").arg(round_));
        services_ = bus_->connect(QStringLiteral("services%1").arg(round_));
        QVERIFY(client_.isConnected());
        QVERIFY(services_.isConnected());
    }

    void cleanup()
    {
        // Released by hand: a closed connection's names are freed by the
        // daemon only a little later, too late for the next test.
        for (const QString& name : std::as_const(names_))
            services_.unregisterService(name);
        names_.clear();
        // Closed after the names are released, as unregistering needs the connection.
        QDBusConnection::disconnectFromBus(services_.name());
        QDBusConnection::disconnectFromBus(client_.name());
    }

    void cleanupTestCase() { bus_.reset(); }

    void portalLockFollowsTheTransfer_data() { addReleaseRows(); }
    void portalLockFollowsTheTransfer()
    {
        QFETCH(int, release);
        FakePortal portal(services_);
        QVERIFY(serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), &portal));

        auto desktop = makeIntegration();
        // Suspended and resumed once: one lock at a time, none in between.
        desktop->transfer_active(true);
        // Repeated before the first request is answered: it must not lead to a second request.
        desktop->transfer_active(true);
        // The answer arrives through the event loop, so the state is waited for rather than read
        // at once.
        QTRY_VERIFY(desktop->sleep_inhibitor()->isHeld());
        QCOMPARE(portal.open, 1);
        desktop->transfer_active(false);
        QTRY_COMPARE(portal.open, 0);
        desktop->transfer_active(true);
        QTRY_VERIFY(desktop->sleep_inhibitor()->isHeld());
        QCOMPARE(portal.open, 1);
        // Two requests for two active stretches: the repeated call at the start added none.
        QCOMPARE(portal.calls, 2);
        QCOMPARE(portal.lastFlags, 4u);  // suspend
        QVERIFY(!portal.lastReason.isEmpty());

        releaseBy(Release(release), desktop);
        QTRY_COMPARE(portal.open, 0);
        QCOMPARE(portal.calls, 2);
    }

    void logindLockWhenThereIsNoPortal_data() { addReleaseRows(); }
    void logindLockWhenThereIsNoPortal()
    {
        QFETCH(int, release);
        FakeLogind logind;
        QVERIFY(serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
        // logind's lock is a file descriptor, so the fallback cannot be tested on a bus that does
        // not carry them.
        if (!(client_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            QSKIP("this bus does not pass file descriptors");

        // No portal is served here, so the request to it fails and logind is asked instead.
        auto desktop = makeIntegration();
        QSignalSpy held(desktop->sleep_inhibitor(), &vtdl::VtdlDesktopSleepInhibitor::heldChanged);
        desktop->transfer_active(true);
        QTRY_COMPARE(held.count(), 1);
        QCOMPARE(logind.openLocks(), 1);
        QCOMPARE(logind.lastWhat, QStringLiteral("sleep"));
        QCOMPARE(logind.lastMode, QStringLiteral("block"));

        releaseBy(Release(release), desktop);
        // Reaches zero once the client's copy of the write end is closed, which is how this lock
        // is released.
        QTRY_COMPARE(logind.openLocks(), 0);
        QCOMPARE(logind.calls, 1);
    }

    // The transfer stops before the portal has answered: the lock that then
    // arrives is handed back at once.
    void lockGrantedAfterReleaseIsHandedBack_data()
    {
        QTest::addColumn<bool>("viaPortal");
        QTest::newRow("portal") << true;
        QTest::newRow("logind") << false;
    }
    void lockGrantedAfterReleaseIsHandedBack()
    {
        QFETCH(bool, viaPortal);
        FakePortal portal(services_);
        FakeLogind logind;
        if (viaPortal)
            QVERIFY(serve(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        else
            QVERIFY(serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
        // Hide which service is used, so the steps below read the same in both rows.
        auto calls = [&] { return viaPortal ? portal.calls : logind.calls; };
        auto open = [&] { return viaPortal ? portal.open : logind.openLocks(); };

        // logind is asked only once the portal has failed; its answer is held
        // until the transfer has stopped.
        logind.holdAnswer = !viaPortal;
        auto desktop = makeIntegration();
        desktop->transfer_active(true);
        if (!viaPortal)
            QTRY_COMPARE(calls(), 1);
        desktop->transfer_active(false);
        if (!viaPortal)
            logind.answerHeld();
        // For the portal the request is delivered only now, and its lock has to be closed again.
        QTRY_COMPARE(calls(), 1);
        QTRY_COMPARE(open(), 0);
        QVERIFY(!desktop->sleep_inhibitor()->isHeld());

        // Also when the owner is gone before the answer.
        desktop->transfer_active(true);
        // holdAnswer is still set, so this second answer waits as well.
        if (!viaPortal)
            QTRY_COMPARE(calls(), 2);
        desktop.reset();
        if (!viaPortal) {
            // The held message has a copy of the descriptor, so the lock is open although nobody
            // has received it; it must close once it is delivered with its owner gone.
            QCOMPARE(open(), 1);
            logind.answerHeld();
        }
        QTRY_COMPARE(calls(), 2);
        QTRY_COMPARE(open(), 0);
    }

    void withoutServicesNothingIsHeldOrSent()
    {
        auto desktop = makeIntegration();
        QSignalSpy held(desktop->sleep_inhibitor(), &vtdl::VtdlDesktopSleepInhibitor::heldChanged);
        QSignalSpy shown(desktop->notifier(), &vtdl::VtdlDesktopNotifier::shown);
        desktop->transfer_active(true);
        desktop->progress(10, 100);
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, QDir::tempPath()), false);
        // Both calls fail fast on the bus: no such name, nothing activated.
        QTest::qWait(300);
        QCOMPARE(held.count(), 0);
        QCOMPARE(shown.count(), 0);
        QVERIFY(!desktop->sleep_inhibitor()->isHeld());

        // No bus at all.
        VtdlDesktopIntegration offline(QDBusConnection(QStringLiteral("no-such-connection")),
                                       QDBusConnection(QStringLiteral("no-such-connection")));
        // With dead connections each call must simply return, the disk-full notice included.
        offline.transfer_active(true);
        offline.progress(1, 2);
        offline.ended(VtdlEndNotice(VtdlEndNotice::DiskFull, QDir::tempPath()), false);
        offline.shutdown();
        QVERIFY(!offline.sleep_inhibitor()->isHeld());
    }

    void launcherShowsRisingFractionsThenClears()
    {
        LauncherListener listener;
        // An empty service name accepts the signal from any sender, so the client needs no
        // well-known name.
        QVERIFY(services_.connect(QString(), VtdlDesktopLauncherProgress::kObjectPath,
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                                   &listener, SLOT(onUpdate(QString, QVariantMap))));
        auto desktop = makeIntegration();
        // Short enough that the waits of 60 ms below outlast it.
        desktop->launcher_progress()->setInterval(40);

        desktop->progress(0, -1);  // total not known yet: nothing
        // A burst is sent as its first value and, one interval later, its last.
        for (qint64 done = 0; done <= 500; ++done)
            desktop->progress(done, 1000);
        // The loop above runs without events in between, so its 501 calls give two signals: 0 at
        // once and 500 of 1000, or 0.5, after 40 ms.
        QTRY_COMPARE(listener.updates.size(), 2);
        QCOMPARE(listener.updates.at(0).progress, 0.0);
        QCOMPARE(listener.updates.at(1).progress, 0.5);
        // Five values from 0.6 to 1.0, with a pause longer than the interval, so none is merged:
        // seven updates so far, eight with the clearing one.
        for (qint64 done = 600; done <= 1000; done += 100) {
            desktop->progress(done, 1000);
            QTest::qWait(60);
        }
        desktop->progress(1000, 1000);  // unchanged: not sent again
        QTest::qWait(60);
        desktop->progress_cleared();
        QTRY_COMPARE(listener.updates.size(), 8);

        // The clearing update is taken off, so the loop can check that the remaining seven are
        // visible and strictly rising.
        const auto last = listener.updates.takeLast();
        QVERIFY(!last.visible);
        for (int i = 0; i < listener.updates.size(); ++i) {
            const auto& update = listener.updates.at(i);
            QCOMPARE(update.uri, QStringLiteral("application://vormel-tessaly-downloader.desktop"));
            QVERIFY(update.visible);
            if (i > 0)
                QVERIFY2(update.progress > listener.updates.at(i - 1).progress, qPrintable(QString::number(i)));
        }
        QCOMPARE(listener.updates.last().progress, 1.0);

        desktop->progress_cleared();  // nothing shown: nothing sent
        QTest::qWait(60);
        QCOMPARE(listener.updates.size(), 7);
    }

    // Every way a download stops: the launcher bar ends (full first at
    // completion), and one notification with its hints where the program
    // has something to tell.
    void endsClearTheLauncherAndNotifyOnce_data()
    {
        // An empty bodyHolds means that no notification is expected, and the category and urgency
        // of such a row are not looked at. disconnected selects between the two texts of an
        // interruption.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<QString>("bodyHolds");
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("urgency");
        const QString folder = QDir::toNativeSeparators(QDir::tempPath());
        QTest::newRow("completed") << int(VtdlEndNotice::Completed) << false << folder
                                   << QStringLiteral("transfer.complete") << 1;
        QTest::newRow("connection lost") << int(VtdlEndNotice::Interrupted) << true
                                         << QStringLiteral("Reconnecting in 180 s")
                                         << QStringLiteral("transfer.error") << 1;
        QTest::newRow("transfer stopped") << int(VtdlEndNotice::Interrupted) << false
                                          << QStringLiteral("Resuming in 180 s") << QStringLiteral("transfer.error")
                                          << 1;
        QTest::newRow("disk full") << int(VtdlEndNotice::DiskFull) << false << QStringLiteral("Disk full")
                                   << QStringLiteral("transfer.error") << 2;
        QTest::newRow("suspended by the user") << int(VtdlEndNotice::Suspended) << false << QString() << QString() << 0;
        QTest::newRow("aborted") << int(VtdlEndNotice::Aborted) << false << QString() << QString() << 0;
    }
    void endsClearTheLauncherAndNotifyOnce()
    {
        QFETCH(int, kind);
        QFETCH(bool, disconnected);
        QFETCH(QString, bodyHolds);
        QFETCH(QString, category);
        QFETCH(int, urgency);
        FakeNotifications service;
        QVERIFY(serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"), &service));
        LauncherListener listener;
        QVERIFY(services_.connect(QString(), VtdlDesktopLauncherProgress::kObjectPath,
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"),
                                   &listener, SLOT(onUpdate(QString, QVariantMap))));
        auto desktop = makeIntegration();
        desktop->launcher_progress()->setInterval(10000);  // the end must not wait for the interval
        QSignalSpy shown(desktop->notifier(), &vtdl::VtdlDesktopNotifier::shown);
        desktop->progress(300, 1000);
        desktop->progress(999, 1000);  // held back by the interval
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Kind(kind), QDir::tempPath(), disconnected, 180), false);

        const bool completed = kind == VtdlEndNotice::Completed;
        // Completion gives 0.3, 1.0 and the clearing update, the other ends 0.3 and the clearing
        // one. The 0.999 held back is dropped in both cases.
        QTRY_COMPARE(listener.updates.size(), completed ? 3 : 2);
        QCOMPARE(listener.updates.at(0).progress, 0.3);
        if (completed) {
            QCOMPARE(listener.updates.at(1).progress, 1.0);
            QVERIFY(listener.updates.at(1).visible);
        }
        QVERIFY(!listener.updates.last().visible);

        // A later notification of another end shows that nothing else came before it.
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, QStringLiteral("/marker")), false);
        const bool notifies = !bodyHolds.isEmpty();
        // With a notification the marker is the second message, without one the first.
        QTRY_COMPARE(service.sent.size(), notifies ? 2 : 1);
        QTRY_COMPARE(int(shown.count()), int(service.sent.size()));
        if (!notifies)
            return;
        const FakeNotifications::Sent sent = service.sent.at(0);
        QVERIFY2(sent.body.contains(bodyHolds), qPrintable(sent.body));
        QVERIFY2(!sent.body.contains(QLatin1Char('\n')), qPrintable(sent.body));
        QVERIFY(!sent.summary.isEmpty());
        QCOMPARE(sent.hints.value(QStringLiteral("category")).toString(), category);
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).toInt(), urgency);
        // toInt() would accept other number types too, so the type on the bus is checked
        // separately: it has to be a byte.
        QCOMPARE(sent.hints.value(QStringLiteral("urgency")).metaType(), QMetaType::fromType<uchar>());
    }

    // The Japanese texts carry word joiners inside katakana words for our
    // labels; what goes onto the bus is the plain text.
    void japaneseNotificationsCarryNoLineBreakHints_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("completed") << int(VtdlEndNotice::Completed);
        QTest::newRow("interrupted") << int(VtdlEndNotice::Interrupted);
        QTest::newRow("disk full") << int(VtdlEndNotice::DiskFull);
    }
    void japaneseNotificationsCarryNoLineBreakHints()
    {
        QFETCH(int, kind);
        VtqwTranslator translator;
        const QString qm = qEnvironmentVariable("VTDL_INSTALL_DIR") + QStringLiteral("/i18n/vtdl_ja.qm");
        QVERIFY2(translator.load(qm), qPrintable(qm));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // A failed check returns from the test at once; the guard still removes the translator
        // then, and runs before it is destroyed because it is declared later.
        struct Uninstall {
            QTranslator* t;
            ~Uninstall() { QCoreApplication::removeTranslator(t); }
        } uninstall{&translator};

        FakeNotifications service;
        QVERIFY(serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"), &service));
        auto desktop = makeIntegration();
        const QString folder = QDir::tempPath() + QStringLiteral("/ダウンロード");
        const VtdlEndNotice notice(VtdlEndNotice::Kind(kind), folder, true, 30);
        // The catalogue's text as the window's labels get it, joiners and all.
        QVERIFY2(notice.summary().contains(QChar(0x2060)), qPrintable(notice.summary()));
        desktop->ended(notice, false);
        QTRY_COMPARE(service.sent.size(), 1);
        const FakeNotifications::Sent sent = service.sent.at(0);
        // remove() changes the string in place, so a copy is used to get the text without U+2060.
        QString joined = notice.summary();
        QCOMPARE(sent.summary, joined.remove(QChar(0x2060)));
        joined = notice.body();
        QCOMPARE(sent.body, joined.remove(QChar(0x2060)));
        // Actions are a flat list of key and label pairs, so four entries are two actions and
        // index 1 is the label of the first.
        QCOMPARE(sent.actions.size(), 4);
        QCOMPARE(sent.actions.at(1), QStringLiteral("フォルダーを開く"));
        // Looks for the whole Unicode format category, so other invisible characters, such as a
        // zero width space or a soft hyphen, are caught as well as the word joiner.
        for (const QString& text : QStringList{sent.summary, sent.body} + sent.actions) {
            for (const QChar c : text)
                QVERIFY2(c.category() != QChar::Other_Format, qPrintable(text));
        }
        // The folder, the file names and the catalogue's own texts are kept.
        QVERIFY2(kind != VtdlEndNotice::DiskFull || sent.body.contains(QDir::toNativeSeparators(folder)),
                 qPrintable(sent.body));
    }

    // The invisible hints go, every other character stays.
    void busTextDropsOnlyLineBreakHints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("word joiners") << QString::fromUtf8("サ\u2060ー\u2060バ\u2060ー") << QStringLiteral("サーバー");
        QTest::newRow("zero width space and soft hyphen")
            << QString::fromUtf8("down\u00ADload\u200Bed\uFEFF") << QStringLiteral("downloaded");
        QTest::newRow("plain text untouched") << QStringLiteral("/tmp/a b\tc") << QStringLiteral("/tmp/a b\tc");
        // U+200D is a format character too, but it joins two emoji into one sign; dropping the
        // category as a whole would split it.
        QTest::newRow("joiners of emoji kept") << QString::fromUtf8("\U0001F469\u200D\U0001F4BB")
                                               << QString::fromUtf8("\U0001F469\u200D\U0001F4BB");
    }
    void busTextDropsOnlyLineBreakHints()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(vtdl::VtdlDesktopNotifier::busText(text), plain);
    }

    // logind says no: the lock is not asked for again with every block, only
    // after the transfer state has changed.
    void refusedLockIsAskedOncePerState()
    {
        FakeLogind logind;
        logind.refuse = true;
        QVERIFY(serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
        auto desktop = makeIntegration();
        // Mimics a running transfer: the state is reported again with each block, and the short
        // wait lets a refusal arrive in between.
        auto blocks = [&desktop](int count) {
            for (int i = 0; i < count; ++i) {
                desktop->transfer_active(true);
                QTest::qWait(2);
            }
        };
        blocks(100);
        // The refusal is remembered for the first hundred blocks; going inactive, and further down
        // the end of the transfer, clears it, which gives calls 2 and 3.
        QCOMPARE(logind.calls, 1);
        QVERIFY(!desktop->sleep_inhibitor()->isHeld());
        desktop->transfer_active(false);  // suspended
        blocks(100);
        QCOMPARE(logind.calls, 2);
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Interrupted, QDir::tempPath()), true);
        blocks(50);
        QCOMPARE(logind.calls, 3);
    }

    void notificationOnlyWhenTheWindowIsInactive()
    {
        FakeNotifications service;
        QVERIFY(serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"), &service));
        auto desktop = makeIntegration();
        QList<QUrl> opened;
        // Stands in for the file manager and notes the address it would open.
        desktop->set_folder_opener([&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QSignalSpy shown(desktop->notifier(), &vtdl::VtdlDesktopNotifier::shown);
        const QString folder = QDir::tempPath() + QStringLiteral("/Downloads here");

        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, folder), true);
        desktop->ended(VtdlEndNotice(VtdlEndNotice::DiskFull, folder), false);
        // Calls arrive in order, so the first would have been seen by now.
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(service.sent.size(), 1);
        const FakeNotifications::Sent failed = service.sent.at(0);
        // Zero asks for a new notification; nothing was shown before that could be replaced.
        QCOMPARE(failed.replaces, 0u);
        QCOMPARE(failed.summary, VtdlEndNotice(VtdlEndNotice::DiskFull, folder).summary());
        QVERIFY(failed.body.contains(QDir::toNativeSeparators(folder)));

        // Completed after a resume: in place of the failure.
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, folder), false);
        QTRY_COMPARE(shown.count(), 2);
        const FakeNotifications::Sent done = service.sent.at(1);
        // The first argument of shown is the id from the service, 101 here, which the second
        // notification must name to take the first one's place.
        QCOMPARE(done.replaces, shown.at(0).at(0).toUInt());
        QCOMPARE(done.app, QStringLiteral("Vormel Tessaly downloader"));
        QCOMPARE(done.icon, QStringLiteral("vormel-tessaly-downloader"));
        QCOMPARE(done.summary, QStringLiteral("Download completed"));
        QCOMPARE(done.body, QStringLiteral("The files are in %1.").arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(done.actions.size(), 4);
        QCOMPARE(done.actions.at(0), QStringLiteral("default"));
        QCOMPARE(done.actions.at(2), QStringLiteral("open-folder"));
        QVERIFY(!done.actions.at(3).isEmpty());
        QCOMPARE(done.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("vormel-tessaly-downloader"));
        QVERIFY(done.hints.contains(QStringLiteral("image-data")));

        const uint doneId = shown.at(1).at(0).toUInt();
        // Sends the service's signal that the user chose an action. It is a broadcast, so the
        // notifier must compare the id and the action itself.
        auto invoke = [this](uint id, const QString& action) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QStringLiteral("ActionInvoked"));
            signal << id << action;
            QVERIFY(services_.send(signal));
        };
        invoke(doneId + 50, QStringLiteral("open-folder"));  // someone else's
        invoke(doneId, QStringLiteral("something-else"));
        invoke(doneId, QStringLiteral("open-folder"));
        // Of the three signals the last alone has a matching id and a known action.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0), QUrl::fromLocalFile(folder));
        // A service that repeats the action does not open the folder again
        // (checked below, once a later notification's action has come in).
        for (int i = 0; i < 100; ++i)
            invoke(doneId, i % 2 ? QStringLiteral("default") : QStringLiteral("open-folder"));

        // Once closed, its action opens nothing more, and the next one is new.
        QDBusMessage closed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        closed << doneId << uint(2);
        QVERIFY(services_.send(closed));
        // Waiting for 0 makes sure the closing has been handled before the next action and
        // notification.
        QTRY_COMPARE(desktop->notifier()->currentId(), 0u);
        invoke(doneId, QStringLiteral("default"));
        const QString other = QDir::tempPath() + QStringLiteral("/other");
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, other), false);
        QTRY_COMPARE(shown.count(), 3);
        QCOMPARE(service.sent.at(2).replaces, 0u);
        invoke(shown.at(2).at(0).toUInt(), QStringLiteral("default"));
        // Signals arrive in order, so a folder opened by one of the repeats or by the closed
        // notification would be in the list ahead of this one.
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1), QUrl::fromLocalFile(other));
    }

    void realNotificationDaemonOpensTheFolder()
    {
        const QString missing = VtdlTestNotificationDaemon::missingPrograms();
        if (!missing.isEmpty()) {
            // In CI a missing program is a failure, so the test cannot drop out unnoticed;
            // elsewhere it is skipped.
            if (qEnvironmentVariableIsSet("CI"))
                QFAIL(qPrintable(missing + QStringLiteral(" missing; scripts/setup installs them")));
            QSKIP(qPrintable(missing + QStringLiteral(" missing; scripts/setup installs them")));
        }
        VtdlTestNotificationDaemon daemon;
        QString error;
        QVERIFY2(daemon.start(*bus_, &error), qPrintable(error));

        auto desktop = makeIntegration();
        QList<QUrl> opened;
        desktop->set_folder_opener([&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QSignalSpy shown(desktop->notifier(), &vtdl::VtdlDesktopNotifier::shown);
        const QString folder = QDir::tempPath();
        desktop->ended(VtdlEndNotice(VtdlEndNotice::Completed, folder), false);
        // A separate process answers here, so the wait is longer than usual.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10000);

        const QString service = QStringLiteral("org.freedesktop.Notifications");
        const QString path = QStringLiteral("/org/freedesktop/Notifications");
        QDBusMessage count = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("Get"));
        count << QStringLiteral("org.dunstproject.cmd0") << QStringLiteral("displayedLength");
        // The id may come back before the bubble is on display; the property is read again until
        // it says one, since a click needs a bubble to act on.
        QTRY_COMPARE(services_.call(count).arguments().value(0).value<QDBusVariant>().variant().toUInt(), 1u);

        // What a click on the bubble does: dunst runs the default action.
        QDBusMessage click = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.dunstproject.cmd0"),
                                                            QStringLiteral("NotificationAction"));
        click << uint(0);
        // The call blocks until dunst has answered; the action itself comes as a signal through
        // the event loop, so the folder is waited for.
        const QDBusMessage answer = services_.call(click);
        QVERIFY2(answer.type() == QDBusMessage::ReplyMessage, qPrintable(answer.errorMessage()));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 5000);
        QCOMPARE(opened.at(0), QUrl::fromLocalFile(folder));
    }
};

QTEST_MAIN(DesktopServicesTest)
#include "qtest_desktop_services.moc"
