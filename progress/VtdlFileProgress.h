// Transfer state of one file of a download item.
#pragma once

#include <QObject>
#include <QStringList>
#include <QString>

class VtdlFileProgress : public QObject {
    Q_OBJECT
public:
    enum State : quint32 { Waiting = 0, Started = 1, InTransfer = 2, Completed = 3, Failed = 4 };

    struct Description {
        int value = 0;
        QString text;
    };

    VtdlFileProgress(const QString& path, qint64 size, QObject* parent = nullptr);

    quint32 state() const { return m_state; }
    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    qint64 transferred() const { return m_transferred; }
    quint16 reason() const { return m_reason; }
    bool isFinished() const { return m_state == Completed || m_state == Failed; }
    bool isFailed() const { return m_state == Failed; }
    // True once the transfer itself reported completion or failure; bytes
    // reaching the size only complete a file provisionally.
    bool isOutcomeReported() const { return m_outcomeReported; }

    void setSize(qint64 size);
    // Guarded: false when the change is not allowed from the current state.
    bool setState(quint32 state);
    bool setFailed(quint16 reason);
    void addBytes(qint64 count);
    qint64 takeBackPartialBytes();
    // A failed file that starts again (a later pass retries it) loses its
    // failure and hands back the bytes it had, which the new pass reports
    // again. Returns false for a file that had not failed.
    bool restartFailed(qint64* takenBack);

    Description progressDescription() const;
    // Every text a description can have but the percentages, translated.
    static QStringList statusTexts();

private:
    quint32 m_state = Waiting;
    QString m_path;
    qint64 m_size;
    qint64 m_transferred = 0;
    quint16 m_reason = 0;
    bool m_outcomeReported = false;
};
