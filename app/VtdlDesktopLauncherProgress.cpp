#include "app/VtdlDesktopLauncherProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace vtdl {

const QString VtdlDesktopLauncherProgress::kApplicationUri =
    QStringLiteral("application://vormel-tessaly-downloader.desktop");
const QString VtdlDesktopLauncherProgress::kObjectPath =
    QStringLiteral("/com/canonical/unity/launcherentry/vormel_tessaly_downloader");

namespace {

// Below a thousandth a dock shows no difference; such steps are not sent.
constexpr double kSmallestStep = 0.001;

}  // namespace

VtdlDesktopLauncherProgress::VtdlDesktopLauncherProgress(const QDBusConnection& session, QObject* parent)
    : QObject(parent), m_session(session)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VtdlDesktopLauncherProgress::sendPending);
}

void VtdlDesktopLauncherProgress::setProgress(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    const double fraction = std::clamp(static_cast<double>(qMax<qint64>(0, done)) / static_cast<double>(total), 0.0, 1.0);
    m_pendingFraction = fraction;
    if (m_timer.isActive())
        return;
    const qint64 waited = m_sinceSent.isValid() ? m_sinceSent.elapsed() : m_intervalMs;
    if (waited >= m_intervalMs)
        sendPending();
    else
        m_timer.start(int(m_intervalMs - waited));
}

void VtdlDesktopLauncherProgress::sendPending()
{
    const double fraction = m_pendingFraction;
    m_pendingFraction = -1.0;
    if (fraction < 0.0 || (m_visible && std::abs(fraction - m_sentFraction) < kSmallestStep))
        return;
    send(fraction, true);
}

void VtdlDesktopLauncherProgress::complete()
{
    m_timer.stop();
    m_pendingFraction = -1.0;
    send(1.0, true);
    clear();
}

void VtdlDesktopLauncherProgress::clear()
{
    m_timer.stop();
    m_pendingFraction = -1.0;
    if (!m_visible)
        return;
    send(0.0, false);
}

void VtdlDesktopLauncherProgress::send(double fraction, bool visible)
{
    m_sentFraction = fraction;
    m_visible = visible;
    m_sinceSent.start();
    if (!m_session.isConnected())
        return;
    QDBusMessage update =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << kApplicationUri << properties;
    if (!m_session.send(update))
        qDebug("vtdl::desktop::launcher_progress::send skipped [%s].", qUtf8Printable(m_session.lastError().name()));
}

}  // namespace vtdl
