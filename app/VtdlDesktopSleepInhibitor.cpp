/*
 * Holds off system sleep through one of two D-Bus services and keeps what the service hands out as
 * the lock: a request path from the portal or a file descriptor from logind. take() starts a chain
 * of calls that goes to the portal first and on to logind when that fails. The answers come later,
 * so each handler compares its result with wanted_, which release() may have cleared in between.
 * pending_ stays set for the whole chain, and heldChanged(true) follows once a lock is stored and
 * still wanted.
 */
#include "app/VtdlDesktopSleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace vtdl {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint kPortalSuspendFlag = 4;

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

VtdlDesktopSleepInhibitor::VtdlDesktopSleepInhibitor(const QDBusConnection& session, const QDBusConnection& system,
                                                     QObject* parent)
    : QObject(parent), session_(session), system_(system)
{
}

// A held lock is given back here. An answer still on its way finds the QPointer empty and is dealt
// with inside the watcher's callback.
VtdlDesktopSleepInhibitor::~VtdlDesktopSleepInhibitor()
{
    release();
}

void VtdlDesktopSleepInhibitor::take()
{
    // Set before the early return: after take(), release(), take() with the first call still
    // unanswered, no second call goes out, but the arriving lock is kept.
    wanted_ = true;
    if (isHeld() || pending_ || refused_)
        return;
    qDebug("vtdl::desktop::sleep_inhibitor::take ...");
    pending_ = true;
    askPortal();
}

void VtdlDesktopSleepInhibitor::release()
{
    // pending_ is left alone, since a call under way cannot be taken back; its handler sees
    // wanted_ false and returns the lock.
    wanted_ = false;
    // A new transfer state may meet a different answer.
    refused_ = false;
    if (!isHeld())
        return;
    qDebug("vtdl::desktop::sleep_inhibitor::release ...");
    // Both locks are cleared before the signal, so a slot that asks isHeld() gets false.
    giveBack();
    emit heldChanged(false);
    qDebug("vtdl::desktop::sleep_inhibitor::release done.");
}

// Ends whichever lock is held and emits nothing. The answer handlers also use it for a lock that
// came too late, where heldChanged(true) was not sent and so needs no counterpart.
void VtdlDesktopSleepInhibitor::giveBack()
{
    if (!portal_handle_.isEmpty())
        closePortalRequest(session_, portal_handle_);
    portal_handle_.clear();
    // Closing our copy of the descriptor ends logind's lock.
    logind_lock_ = QDBusUnixFileDescriptor();
}

// The portal's lock lasts as long as its request object, so closing that object ends it. Static,
// with the connection passed in, because the callback also needs it after the inhibitor is
// destroyed. The reply is not waited for.
void VtdlDesktopSleepInhibitor::closePortalRequest(const QDBusConnection& session, const QString& handle)
{
    QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, handle, kPortalRequest, QStringLiteral("Close"));
    // A portal that is no longer running has no request left to close, so it is not started for
    // this.
    close.setAutoStartService(false);
    QDBusConnection(session).asyncCall(close, kCallTimeoutMs);
}

void VtdlDesktopSleepInhibitor::askPortal()
{
    if (!session_.isConnected()) {
        qDebug("vtdl::desktop::sleep_inhibitor::ask_portal skipped [no_session_bus].");
        // pending_ remains true here; askLogind() or its answer clears it.
        askLogind();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibit,
                                                       QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), tr("Files are being downloaded"));
    // The bus signature follows from the C++ types: QString, uint and QVariantMap give "sua{sv}".
    // Another integer type for the flag would no longer match the method.
    call << QString() << kPortalSuspendFlag << options;
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call, kCallTimeoutMs));
    // The watcher outlives this object if need be: a lock granted after the
    // owner is gone is handed straight back instead of being kept forever.
    QPointer<VtdlDesktopSleepInhibitor> self(this);
    // A copy of the connection, because session_ is gone when the answer comes after the
    // destructor.
    const QDBusConnection session = session_;
    // The watcher is its own context object; with this object as context, its destruction would
    // cut the connection and a late lock would not be returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, session](QDBusPendingCallWatcher* w) {
        // The watcher has no parent and must free itself; deleteLater because it is still emitting
        // its signal.
        w->deleteLater();
        if (self) {
            self->onPortalAnswer(w);
            return;
        }
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isValid())
            closePortalRequest(session, reply.value().path());
    });
}

void VtdlDesktopSleepInhibitor::onPortalAnswer(QDBusPendingCallWatcher* watcher)
{
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // A D-Bus error, a timeout and a reply of another type all end up here.
    if (!reply.isValid()) {
        qDebug("vtdl::desktop::sleep_inhibitor::ask_portal skipped [%s].", qUtf8Printable(reply.error().name()));
        // Still wanted: the chain goes on with pending_ set, so take() cannot start a second one.
        // Released meanwhile: logind is not asked, and the next take() begins at the portal again.
        if (wanted_) {
            askLogind();
        } else {
            pending_ = false;
        }
        return;
    }
    pending_ = false;
    portal_handle_ = reply.value().path();
    // The path is stored before this test because giveBack() reads it to close the request.
    if (!wanted_) {
        giveBack();
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [released_meanwhile].");
        return;
    }
    qDebug("vtdl::desktop::sleep_inhibitor::take done (portal).");
    emit heldChanged(true);
}

// The last step of the chain: there is no further service to try, so a failure here sets refused_.
void VtdlDesktopSleepInhibitor::askLogind()
{
    if (!system_.isConnected()) {
        pending_ = false;
        refused_ = true;
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [no_system_bus].");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    // logind reads the four strings by position: what to inhibit, who asks, why, and the mode.
    // "block" prevents sleep while the lock lives, where "delay" would merely postpone it for a
    // short time.
    call << QStringLiteral("sleep") << QStringLiteral("Vormel Tessaly downloader")
         << tr("Files are being downloaded") << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call, kCallTimeoutMs));
    // A descriptor that arrives after the owner is gone is closed with the
    // reply, which ends the lock.
    QPointer<VtdlDesktopSleepInhibitor> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (self)
            self->onLogindAnswer(w);
    });
}

void VtdlDesktopSleepInhibitor::onLogindAnswer(QDBusPendingCallWatcher* watcher)
{
    pending_ = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    // A reply without an error can still carry an unusable descriptor, so both are tested.
    if (!reply.isValid() || !reply.value().isValid()) {
        refused_ = true;
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [%s].",
               reply.isError() ? qUtf8Printable(reply.error().name()) : "no_descriptor");
        return;
    }
    // The copy keeps the descriptor open after the watcher and its reply are deleted.
    logind_lock_ = reply.value();
    if (!wanted_) {
        giveBack();
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [released_meanwhile].");
        return;
    }
    qDebug("vtdl::desktop::sleep_inhibitor::take done (logind).");
    emit heldChanged(true);
}

}  // namespace vtdl
