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
    : QObject(parent), m_session(session), m_system(system)
{
}

VtdlDesktopSleepInhibitor::~VtdlDesktopSleepInhibitor()
{
    release();
}

void VtdlDesktopSleepInhibitor::take()
{
    m_wanted = true;
    if (isHeld() || m_pending || m_refused)
        return;
    qDebug("vtdl::desktop::sleep_inhibitor::take ...");
    m_pending = true;
    askPortal();
}

void VtdlDesktopSleepInhibitor::release()
{
    m_wanted = false;
    // A new transfer state may meet a different answer.
    m_refused = false;
    if (!isHeld())
        return;
    qDebug("vtdl::desktop::sleep_inhibitor::release ...");
    giveBack();
    emit heldChanged(false);
    qDebug("vtdl::desktop::sleep_inhibitor::release done.");
}

void VtdlDesktopSleepInhibitor::giveBack()
{
    if (!m_portalHandle.isEmpty())
        closePortalRequest(m_session, m_portalHandle);
    m_portalHandle.clear();
    // Closing our copy of the descriptor ends logind's lock.
    m_logindLock = QDBusUnixFileDescriptor();
}

void VtdlDesktopSleepInhibitor::closePortalRequest(const QDBusConnection& session, const QString& handle)
{
    QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, handle, kPortalRequest, QStringLiteral("Close"));
    close.setAutoStartService(false);
    QDBusConnection(session).asyncCall(close, kCallTimeoutMs);
}

void VtdlDesktopSleepInhibitor::askPortal()
{
    if (!m_session.isConnected()) {
        qDebug("vtdl::desktop::sleep_inhibitor::ask_portal skipped [no_session_bus].");
        askLogind();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibit,
                                                       QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), tr("Files are being downloaded"));
    call << QString() << kPortalSuspendFlag << options;
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call, kCallTimeoutMs));
    // The watcher outlives this object if need be: a lock granted after the
    // owner is gone is handed straight back instead of being kept forever.
    QPointer<VtdlDesktopSleepInhibitor> self(this);
    const QDBusConnection session = m_session;
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [self, session](QDBusPendingCallWatcher* w) {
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
    if (!reply.isValid()) {
        qDebug("vtdl::desktop::sleep_inhibitor::ask_portal skipped [%s].", qUtf8Printable(reply.error().name()));
        if (m_wanted) {
            askLogind();
        } else {
            m_pending = false;
        }
        return;
    }
    m_pending = false;
    m_portalHandle = reply.value().path();
    if (!m_wanted) {
        giveBack();
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [released_meanwhile].");
        return;
    }
    qDebug("vtdl::desktop::sleep_inhibitor::take done (portal).");
    emit heldChanged(true);
}

void VtdlDesktopSleepInhibitor::askLogind()
{
    if (!m_system.isConnected()) {
        m_pending = false;
        m_refused = true;
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [no_system_bus].");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Vormel Tessaly downloader")
         << tr("Files are being downloaded") << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, kCallTimeoutMs));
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
    m_pending = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (!reply.isValid() || !reply.value().isValid()) {
        m_refused = true;
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [%s].",
               reply.isError() ? qUtf8Printable(reply.error().name()) : "no_descriptor");
        return;
    }
    m_logindLock = reply.value();
    if (!m_wanted) {
        giveBack();
        qDebug("vtdl::desktop::sleep_inhibitor::take skipped [released_meanwhile].");
        return;
    }
    qDebug("vtdl::desktop::sleep_inhibitor::take done (logind).");
    emit heldChanged(true);
}

}  // namespace vtdl
