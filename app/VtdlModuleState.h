// One row of the diagnostic table: a function of the application, its state,
// the severity of its icon and an explanation.
#pragma once

#include <QObject>
#include <QString>

namespace vtdl {

class VtdlModuleState : public QObject {
    Q_OBJECT

public:
    enum State : quint32 { Prepare = 1, Normal = 2, Partial = 3, Dead = 4 };
    enum Level : quint32 { LevelNone = 0, LevelNormal = 1, LevelNotice = 2, LevelWarning = 3, LevelFatal = 4 };

    explicit VtdlModuleState(QObject* parent = nullptr);

    quint32 state = 0;
    quint32 level = 0;
    // The function is switched off: shown as "Off" with the off icon.
    bool off = false;
    QString function;
    // Explanation lines joined by "\n".
    QString detail;

    QString state_text() const;
    QString icon_path() const;
};

}  // namespace vtdl
