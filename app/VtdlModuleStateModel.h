// The diagnostic table: one row per checked function (home access, logging,
// communication, update) with its state word and icon, name and detail.
#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace vtdl {

class VtdlDiagnostic;
class VtdlModuleState;

class VtdlModuleStateModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { StateColumn = 0, FunctionColumn = 1, DetailColumn = 2, ColumnCount = 3 };

    explicit VtdlModuleStateModel(const VtdlDiagnostic& diagnostic, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const VtdlModuleState* row(int index) const;

private:
    void add_home_row(const VtdlDiagnostic& diagnostic);
    void add_logging_row(const VtdlDiagnostic& diagnostic);
    void add_communication_row(const VtdlDiagnostic& diagnostic);
    void add_update_row(const VtdlDiagnostic& diagnostic);
    VtdlModuleState* add_row(const QString& function, quint32 state, quint32 level, const QStringList& lines);
    // The first detail line: what the state means for this row.
    QString state_line(quint32 state) const;

    QList<VtdlModuleState*> rows_;
};

}  // namespace vtdl
