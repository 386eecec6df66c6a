// Transfer state of one file of a download item. A plain value: a folder
// item may hold a million of them, so the path is kept by the model that
// holds the record.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QString>

class VtdlFileProgress {
    Q_DECLARE_TR_FUNCTIONS(VtdlFileProgress)
public:
    enum State : quint32 { Waiting = 0, Started = 1, InTransfer = 2, Completed = 3, Failed = 4 };

    struct Description {
        int value = 0;
        QString text;
    };

    explicit VtdlFileProgress(qint64 size = -1) : size_(size) {}

    quint32 state() const { return state_; }
    qint64 size() const { return size_; }
    qint64 transferred() const { return transferred_; }
    quint16 reason() const { return reason_; }
    bool isFinished() const { return state_ == Completed || state_ == Failed; }
    bool isFailed() const { return state_ == Failed; }
    // True once the transfer itself reported completion or failure; bytes
    // reaching the size only complete a file provisionally.
    bool isOutcomeReported() const { return outcome_reported_; }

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
    qint64 size_;
    qint64 transferred_ = 0;
    quint16 reason_ = 0;
    quint8 state_ = Waiting;
    bool outcome_reported_ = false;
};
