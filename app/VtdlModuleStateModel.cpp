/*
 * Turns a finished diagnostic into a read-only table for Qt's item views. The constructor runs one
 * builder per checked function; each gathers its explanation lines and passes them with state and
 * level to add_row(), which creates the row object. The diagnostic is not kept, so later changes
 * to it do not reach the table. From then on the view's calls to data() go through row(), which
 * checks the range, and the row object supplies the word and icon.
 */
#include "app/VtdlModuleStateModel.h"

#include "app/VtdlDiagnostic.h"
#include "app/VtdlModuleState.h"

#include <QIcon>

namespace vtdl {

VtdlModuleStateModel::VtdlModuleStateModel(const VtdlDiagnostic& diagnostic, QObject* parent)
    : QAbstractTableModel(parent)
{
    // The order of these calls is the order of the rows on screen. No insert signals are needed,
    // since no view can be attached to the model during construction.
    add_home_row(diagnostic);
    add_logging_row(diagnostic);
    add_communication_row(diagnostic);
    add_update_row(diagnostic);
}

// An unknown state gives an empty string, which add_row() leaves out rather than starting the
// detail with a blank line.
QString VtdlModuleStateModel::state_line(quint32 state) const
{
    switch (state) {
    case VtdlModuleState::Normal:
        return tr("Working normally.");
    case VtdlModuleState::Partial:
        return tr("Working partially.");
    case VtdlModuleState::Dead:
        return tr("Not working");
    case VtdlModuleState::Prepare:
        return tr("On preparation.");
    default:
        return QString();
    }
}

VtdlModuleState* VtdlModuleStateModel::add_row(const QString& function, quint32 state, quint32 level,
                                               const QStringList& lines)
{
    // The model is the row's parent and deletes it; rows_ holds plain pointers that stay valid as
    // long as the model lives.
    auto* row = new VtdlModuleState(this);
    row->function = function;
    row->state = state;
    row->level = level;
    QStringList detail;
    const QString first = state_line(state);
    if (!first.isEmpty())
        detail.append(first);
    // For example, Partial with the line "Cannot write logs." becomes "Working partially.\nCannot
    // write logs.", in English.
    detail.append(lines);
    row->detail = detail.join(QLatin1Char('\n'));
    rows_.append(row);
    return row;
}

void VtdlModuleStateModel::add_home_row(const VtdlDiagnostic& diagnostic)
{
    QStringList lines;
    if (diagnostic.home_location_missing)
        lines.append(tr("Cannot get home location."));
    if (diagnostic.config_location_missing)
        lines.append(tr("Cannot get configuration location."));
    add_row(tr("Home access"), diagnostic.home.state, diagnostic.home.level, lines);
}

void VtdlModuleStateModel::add_logging_row(const VtdlDiagnostic& diagnostic)
{
    QStringList lines;
    if (diagnostic.log_location_missing)
        lines.append(tr("Cannot write logs."));
    add_row(tr("Logging"), diagnostic.logging.state, diagnostic.logging.level, lines);
}

void VtdlModuleStateModel::add_communication_row(const VtdlDiagnostic& diagnostic)
{
    QStringList lines;
    if (diagnostic.proxy_missing) {
        lines.append(tr("An external communication program was not found."));
        // Asked only when the program is missing, as a further explanation of that; a missing
        // folder alone adds no line.
        if (diagnostic.install_dir_missing)
            lines.append(tr("The application folder was not found."));
    }
    add_row(tr("Communication Function"), diagnostic.communication.state, diagnostic.communication.level, lines);
}

void VtdlModuleStateModel::add_update_row(const VtdlDiagnostic& diagnostic)
{
    QStringList lines;
    if (diagnostic.update_server_unreachable)
        lines.append(tr("Cannot reach to an update server."));
    if (diagnostic.not_up_to_date)
        lines.append(tr("This application is not up to date."));
    if (diagnostic.vulnerable)
        lines.append(tr("This application is not up to date and includes some vulnerabilities."));
    add_row(tr("Update"), diagnostic.update.state, diagnostic.update.level, lines);
}

int VtdlModuleStateModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent must give 0, here and in columnCount().
    return parent.isValid() ? 0 : int(rows_.size());
}

int VtdlModuleStateModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const VtdlModuleState* VtdlModuleStateModel::row(int index) const
{
    // Callers may pass any number: -1 or the row count itself gives nullptr instead of reading
    // outside the list.
    return index >= 0 && index < rows_.size() ? rows_[index] : nullptr;
}

QVariant VtdlModuleStateModel::data(const QModelIndex& index, int role) const
{
    const VtdlModuleState* state = index.isValid() ? row(index.row()) : nullptr;
    if (!state)
        return {};
    switch (index.column()) {
    case StateColumn:
        if (role == Qt::DisplayRole)
            return state->state_text();
        // Only the state column has an icon; other roles and columns fall through to the empty
        // value at the end.
        if (role == Qt::DecorationRole)
            return QIcon(state->icon_path());
        break;
    case FunctionColumn:
        if (role == Qt::DisplayRole)
            return state->function;
        break;
    case DetailColumn:
        if (role == Qt::DisplayRole)
            return state->detail;
        break;
    default:
        break;
    }
    return {};
}

QVariant VtdlModuleStateModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class numbers the rows from 1 in the vertical header.
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Answered before the section is looked at, so all column titles are aligned alike.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StateColumn:
        return tr("State");
    case FunctionColumn:
        return tr("Function");
    case DetailColumn:
        return tr("Detail");
    default:
        return {};
    }
}

}  // namespace vtdl
