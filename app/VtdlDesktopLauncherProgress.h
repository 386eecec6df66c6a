// The overall fraction on the dock or task bar entry of the program, as the
// launcher-entry Update signal that the common docks read. Updates are sent
// at most once per interval; the latest value waits for the next slot. A
// missing session bus leaves it silent.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace vtdl {

class VtdlDesktopLauncherProgress : public QObject {
    Q_OBJECT
public:
    // Names the installed desktop file, which is how the docks find the entry.
    static const QString kApplicationUri;
    static const QString kObjectPath;
    static constexpr int kDefaultIntervalMs = 500;

    explicit VtdlDesktopLauncherProgress(const QDBusConnection& session, QObject* parent = nullptr);

    // A total that is not known yet (zero or negative) shows nothing new.
    void setProgress(qint64 done, qint64 total);
    // Hides the bar; sent at once, and only when one was shown.
    void clear();
    // The download has completed: the full bar is sent at once, whatever the
    // interval, and then hidden.
    void complete();

    void setInterval(int ms) { interval_ms_ = ms; }
    bool isVisible() const { return visible_; }

private:
    void sendPending();
    void send(double fraction, bool visible);

    QDBusConnection session_;
    QTimer timer_;
    QElapsedTimer since_sent_;
    int interval_ms_ = kDefaultIntervalMs;
    double pending_fraction_ = -1.0;
    double sent_fraction_ = -1.0;
    bool visible_ = false;
};

}  // namespace vtdl
