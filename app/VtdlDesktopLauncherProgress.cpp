/*
 * Turns byte counts into a fraction and sends it to the launcher entry at a limited rate.
 * setProgress() stores the newest fraction and either sends it through sendPending() or lets the
 * timer do so later; complete() and clear() drop what is waiting and send at once. A pending
 * fraction of -1 means that nothing waits.
 */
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
    : QObject(parent), session_(session)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &VtdlDesktopLauncherProgress::sendPending);
}

void VtdlDesktopLauncherProgress::setProgress(qint64 done, qint64 total)
{
    if (total <= 0)
        return;
    // Stays within 0 to 1 even when done is negative or exceeds the total.
    const double fraction = std::clamp(static_cast<double>(qMax<qint64>(0, done)) / static_cast<double>(total), 0.0, 1.0);
    pending_fraction_ = fraction;
    // The running timer will pick up the value just stored, so values in between are dropped.
    if (timer_.isActive())
        return;
    // Before the first send the clock is invalid and counts as a full interval, so the first value
    // goes out at once. With 500 ms set and the last send 200 ms ago, the timer runs for the
    // remaining 300.
    const qint64 waited = since_sent_.isValid() ? since_sent_.elapsed() : interval_ms_;
    if (waited >= interval_ms_)
        sendPending();
    else
        timer_.start(int(interval_ms_ - waited));
}

void VtdlDesktopLauncherProgress::sendPending()
{
    const double fraction = pending_fraction_;
    pending_fraction_ = -1.0;
    // After 0.5000 was sent, 0.5004 is dropped and 0.5020 goes out. A hidden bar takes any step,
    // since the signal must also make it visible.
    if (fraction < 0.0 || (visible_ && std::abs(fraction - sent_fraction_) < kSmallestStep))
        return;
    send(fraction, true);
}

void VtdlDesktopLauncherProgress::complete()
{
    // A timer left running could send an old fraction and bring the bar back after it was hidden.
    timer_.stop();
    pending_fraction_ = -1.0;
    send(1.0, true);
    clear();
}

void VtdlDesktopLauncherProgress::clear()
{
    // Done before the visibility test, because a first update may be waiting while the bar is
    // still hidden.
    timer_.stop();
    pending_fraction_ = -1.0;
    if (!visible_)
        return;
    send(0.0, false);
}

void VtdlDesktopLauncherProgress::send(double fraction, bool visible)
{
    // Recorded even without a bus, so isVisible() and the rate limit work the same with no
    // connection.
    sent_fraction_ = fraction;
    visible_ = visible;
    since_sent_.start();
    if (!session_.isConnected())
        return;
    QDBusMessage update =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    update << kApplicationUri << properties;
    if (!session_.send(update))
        qDebug("vtdl::desktop::launcher_progress::send skipped [%s].", qUtf8Printable(session_.lastError().name()));
}

}  // namespace vtdl
